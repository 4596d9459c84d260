// The machine's trust store as one parsed certificate store that every
// secure connection of the process shares, as the system's store is shared
// on Windows: the system CA bundle and the trust folder's certificates are
// parsed once, not once per connection, and parsed again only when the
// trust folder changes (a certificate added, replaced or removed).
#pragma once
#include <curl/curl.h>

namespace os {

// Sets a libcurl easy handle to verify its peers (and its HTTPS proxy)
// against the shared store: no CA file, folder or blob of libcurl's own;
// the store goes onto each connection's TLS context as it is made. False
// when libcurl refused an option.
bool UseSharedTrustStore(CURL* curl);

}  // namespace os
