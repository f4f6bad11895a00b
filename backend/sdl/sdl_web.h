// The browser build's side of the page (tools/web/library.js and pre.js): what the SDL
// backend asks of the page and tells it. Only in the browser build (__EMSCRIPTEN__).
#pragma once
#ifdef __EMSCRIPTEN__
#include <cstdint>
#include <string>

// The screen's safe-area insets in canvas pixels: the page's env(safe-area-inset-*), which are
// CSS pixels, times devicePixelRatio. All 0 on a screen without a notch or rounded corners.
struct WebInsets {
  int top = 0, right = 0, bottom = 0, left = 0;
};
WebInsets WebSafeAreaInsets();

// The page could open its lasting storage (IndexedDB): false in a browser that blocks it.
bool WebStorageAvailable();
// Copies the saved-progress folder into the lasting storage (at once; a copy asked for while
// one is under way follows it).
void WebSaveStorage();
// Opens a web address in a new tab, with no way back to this page (noopener).
void WebOpenInNewTab(const std::string& url);
// The first picture is on the canvas: the page takes its splash down and notes the time.
void WebFirstFramePresented();
// The work of one frame in milliseconds, and what it did: 0 woke and found nothing to show,
// 1 rasterised ahead what the scene may show, 2 presented a picture (the page keeps the
// figures for its checks).
void WebFrameWork(double ms, int did);
#endif
