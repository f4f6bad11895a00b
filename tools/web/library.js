// What the game's C++ asks of the page (backend/sdl/sdl_web.cpp, platform/file_prefs.cpp).
// The page's state lives on Module.hexfuse, set up by pre.js before the game starts.
mergeInto(LibraryManager.library, {
  hexfuse_web_storage_available: function () {
    return Module.hexfuse.storage === 'ok' ? 1 : 0;
  },
  hexfuse_web_holds_progress: function () {
    return Module.hexfuse.holdsProgress ? 1 : 0;
  },
  hexfuse_web_save_storage: function () {
    Module.hexfuse.saveStorage();
  },
  hexfuse_web_open_url: function (ptr) {
    var url = UTF8ToString(ptr);
    // The game checked the address already; the page checks again before it leaves us.
    if (!/^https?:\/\/[^\s]+$/i.test(url)) return;
    window.open(url, '_blank', 'noopener,noreferrer');
  },
  hexfuse_web_first_frame: function () {
    Module.hexfuse.firstFrame();
  },
  hexfuse_web_frame_work: function (ms, did) {
    var h = Module.hexfuse, a = h.frameWork;
    if (a.length >= 20000) a.splice(0, 10000);
    a.push(ms);
    h.frames[did] += 1;
  },
  hexfuse_web_safe_area: function (out) {
    var v = Module.hexfuse.safeArea();
    for (var i = 0; i < 4; ++i) HEAP32[(out >> 2) + i] = v[i];
  },
});
