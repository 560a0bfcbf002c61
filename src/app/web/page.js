// Runs before the game starts (emscripten's --pre-js): puts the settings store's folder on the
// browser's lasting storage (IndexedDB), and gives the page its few hooks into the game.
//
// /save holds the store and is copied to IndexedDB after every committed write (the game calls
// Module.pitlaneFlush), so a reload or a closed tab keeps every write the game made. When the
// browser refuses storage (private windows of some browsers, storage switched off, a blocked
// database), Module.pitlaneStorage says why, the page says so, and the game keeps its store in
// /session for this visit.

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/session');
  FS.mkdir('/save');
  let settled = false;
  function refuse(why) {
    if (settled) return;
    settled = true;
    Module.pitlaneStorage = 'the browser refused its storage: ' + why;
    Module.pitlaneMessage('This browser keeps no saved data here: your times and choices last ' +
                          'until the page closes.');
    removeRunDependency('pitlane-save');
  }
  addRunDependency('pitlane-save');
  // Without IndexedDB at all the file system's own check would stop the whole page.
  if (typeof indexedDB == 'undefined' || !indexedDB) {
    refuse('no IndexedDB');
    return;
  }
  // A database another tab holds open in an older shape can block without an answer.
  const patience = setTimeout(function () { refuse('no answer from IndexedDB'); }, 5000);
  try {
    FS.mount(IDBFS, {}, '/save');
  } catch (error) {
    clearTimeout(patience);
    refuse(String(error));
    return;
  }
  FS.syncfs(true, function (error) {
    clearTimeout(patience);
    if (error) {
      refuse(String(error && error.message || error));
      return;
    }
    if (settled) return;
    settled = true;
    removeRunDependency('pitlane-save');
  });
});

// Copies /save to IndexedDB; a write while a copy runs is taken by one more copy after it.
(function () {
  let copying = false;
  let again = false;
  let warned = false;
  Module.pitlaneSaves = 0;  // copies finished
  Module.pitlaneSaving = function () { return copying; };
  function done(error) {
    if (error) {
      if (!warned) {
        warned = true;
        console.warn('settings: the browser did not store the change: ' + error);
        Module.pitlaneMessage('This browser did not store the last change: it may be lost ' +
                              'when the page closes.');
      }
    } else {
      Module.pitlaneSaves++;
    }
    if (again) {
      again = false;
      FS.syncfs(false, done);
    } else {
      copying = false;
    }
  }
  Module.pitlaneFlush = function () {
    if (Module.pitlaneStorage !== undefined) return;
    if (copying) {
      again = true;
      return;
    }
    copying = true;
    FS.syncfs(false, done);
  };
  // Nothing should be waiting by then; a last copy costs nothing if so.
  addEventListener('pagehide', function () { Module.pitlaneFlush(); });
})();

// The page's tests and tools read the game's state: Module.pitlane.status() gives the scene,
// the menu page and focus, player 1's lap, place and speed, the track's leaderboard and the
// last frames' times; Module.pitlane.text(name) the text shown on a named object.
Module.pitlane = {
  status: function () { return JSON.parse(Module.ccall('pitlane_status', 'string', [], [])); },
  text: function (name) { return Module.ccall('pitlane_text', 'string', ['string'], [name]); },
};

Module.pitlaneMessage = Module.pitlaneMessage || function (text) { console.warn(text); };
