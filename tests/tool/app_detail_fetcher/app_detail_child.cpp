// Asks for one package's app detail in a process of its own and prints its
// app name, or "none".
#include <cstdio>

#include "platform/multi_inst.h"
#include "tool/app_detail_fetcher/app_detail_fetcher.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  MultiInst::Instance().Init(L"Kelvars");
  const auto detail = GetAppDetail(argv[1]);
  std::printf("%s\n", detail ? detail->app_name.c_str() : "none");
  return 0;
}
