// The page's side of the web machine (an emscripten JS library). Module.readmePage is the page's
// screen: it draws cells, hands keys over and prints.
mergeInto(LibraryManager.library, {
  web_draw: function (cells, column, row, cursorShape) {
    Module.readmePage.draw(HEAPU8.subarray(cells, cells + 4000), column, row, cursorShape);
  },
  // Suspends the program until the page has a key for it.
  web_wait_key: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.readmePage.waitForKey(wakeUp);
    });
  },
  // Suspends the program for an animation pause; the browser paints meanwhile.
  web_sleep: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(wakeUp, milliseconds);
    });
  },
  web_print: function (text, length) {
    Module.readmePage.print(UTF8ToString(text, length));
  },
  web_stdout: function (text, length) {
    Module.readmePage.message(UTF8ToString(text, length));
  },
});
