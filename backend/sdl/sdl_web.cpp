/*
 * Passes the backend's requests to the page's JavaScript as plain C calls, turning strings and
 * structs into pointers and ints.
 */
#include "backend/sdl/sdl_web.h"

#ifdef __EMSCRIPTEN__
// Implemented by tools/web/library.js.
extern "C" {
int hexfuse_web_storage_available(void);
void hexfuse_web_save_storage(void);
void hexfuse_web_open_url(const char* url);
void hexfuse_web_first_frame(void);
void hexfuse_web_frame_work(double ms, int did);
void hexfuse_web_safe_area(int* insets);
}

WebInsets WebSafeAreaInsets() {
  int v[4] = {0, 0, 0, 0};
  hexfuse_web_safe_area(v);
  // Positional: the page must fill v as top, right, bottom, left, the field order of WebInsets.
  return {v[0], v[1], v[2], v[3]};
}

bool WebStorageAvailable() { return hexfuse_web_storage_available() != 0; }
void WebSaveStorage() { hexfuse_web_save_storage(); }
// The pointer lasts only as long as `url`, so the page must read it during the call.
void WebOpenInNewTab(const std::string& url) { hexfuse_web_open_url(url.c_str()); }
void WebFirstFramePresented() { hexfuse_web_first_frame(); }
void WebFrameWork(double ms, int did) { hexfuse_web_frame_work(ms, did); }
#endif
