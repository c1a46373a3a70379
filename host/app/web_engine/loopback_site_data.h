#pragma once

#include <functional>

#include <webkit2/webkit2.h>

namespace tessellon {

// The kinds of website data our page never uses: service worker registrations, cache storage,
// IndexedDB and cookies. A program that once served our loopback host could have left any of
// them behind (a service worker that keeps serving later, cookies sent with every request).
inline constexpr WebKitWebsiteDataTypes kUnusedLoopbackData = static_cast<WebKitWebsiteDataTypes>(
    WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS | WEBKIT_WEBSITE_DATA_DOM_CACHE |
    WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES | WEBKIT_WEBSITE_DATA_COOKIES);

// Removes those kinds for the loopback host (every port: the engine keeps them by host), then
// runs `done` on this thread, also when there was nothing to remove or the engine failed (said
// on standard error). Local storage stays: it holds the saved grid.
void remove_unused_loopback_data(WebKitWebsiteDataManager* manager, std::function<void()> done);

// Refuses every cookie, of every site: our page needs none, and the players' cookies are of
// another site, which the engine would not keep for a frame anyway.
void refuse_cookies(WebKitWebsiteDataManager* manager);

}  // namespace tessellon
