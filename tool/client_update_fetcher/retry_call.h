#pragma once
#include "tool/client_update_fetcher/client_update_fetcher.h"
