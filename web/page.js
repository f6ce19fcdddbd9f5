// The page: an 80 x 25 xterm.js terminal with its font scaled to fill the
// room it has, the keyboard given to it, the fire's canvas laid over it,
// the touch screen's key row, the screen reader switch, and the game
// (sinometer.js) started on it. The terminal stays reachable as
// window.terminal; the service worker (sw.js) keeps the page for offline
// play.
'use strict';

(function () {
  var Columns = 80;
  var Rows = 25;
  // Room left around the screen, in CSS pixels; none on a touch screen,
  // where the screen takes the whole width.
  var Margin = 8;
  var SmallestFont = 5;
  var FontStep = 0.25;
  // The key a tap on the screen sends: a character outside code page 437,
  // which the game takes where any key will do and ignores elsewhere.
  var TapKey = '\ufffd';
  // What each key of the touch screen's row sends, as xterm.js would for the
  // key itself.
  var TouchKeys = {
    Escape: '\x1b', Enter: '\r', Backspace: '\x7f', Tab: '\t',
    ArrowLeft: '\x1b[D', ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C',
    PageUp: '\x1b[5~', PageDown: '\x1b[6~',
  };
  // How often the device pixel ratio is looked at besides its events.
  var RatioCheckMs = 250;
  // Where the screen reader switch is remembered.
  var ReaderSetting = 'sinometer.screenReader';

  // The browser's storage takes a while to wake in a new session: the game
  // folder's database is opened (and closed) at once, so that it is ready
  // by the time the game loads the folder from it (browser_pre.js).
  try {
    var warm = window.indexedDB.open(SinometerFolders.game);
    warm.onsuccess = function () { warm.result.close(); };
  } catch (e) {
  }

  function showNotice(text) {
    var notice = document.getElementById('notice');
    notice.textContent = text;
    notice.hidden = false;
  }

  // The address may carry the game's argument: index.html?/notitle.
  var argument = decodeURIComponent(window.location.search.replace(/^\?/, ''));

  window.Module = {
    arguments: argument ? [argument] : [],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onAbort: function (what) { showNotice('The game stopped: ' + what + '. Reload the page to start again.'); },
  };

  // The game's script is fetched and compiled, with its WebAssembly and
  // question files, while the terminal is being set up; it runs its main
  // only later, from an event, when the terminal stands.
  var game = document.createElement('script');
  game.src = 'sinometer.js';
  game.async = true;
  document.body.appendChild(game);

  // --- The screen reader switch, remembered where the browser lets us ------

  function readSetting() {
    try {
      return window.localStorage.getItem(ReaderSetting) === 'on';
    } catch (e) {
      return false;
    }
  }
  function storeSetting(on) {
    try {
      window.localStorage.setItem(ReaderSetting, on ? 'on' : 'off');
    } catch (e) {
      // Storage refused: the switch holds for this visit.
    }
  }
  var readerSwitch = document.getElementById('screen-reader');
  readerSwitch.checked = readSetting();
  // The game shows blinking text steadily while the switch is on, so that
  // a screen reader is not read the same words at every blink.
  window.Module.snmSteadyBlink = readerSwitch.checked;

  // Chromium's emulation of a device pixel ratio (its developer tools, the
  // tests' phones) reports an element's size in device pixels as if the
  // ratio were 1, and xterm.js sizes its canvases by that report: drawn at
  // the emulated ratio, the screen came out magnified and cut off. A report
  // that contradicts the ratio is made from the element's CSS size instead.
  (function () {
    var Native = window.ResizeObserver;
    if (!Native) return;
    function corrected(entry) {
      var sizes = entry.devicePixelContentBoxSize;
      if (!sizes || !sizes[0]) return entry;
      var ratio = window.devicePixelRatio;
      var width = Math.round(entry.contentRect.width * ratio);
      var height = Math.round(entry.contentRect.height * ratio);
      if (Math.abs(sizes[0].inlineSize - width) <= 1 && Math.abs(sizes[0].blockSize - height) <= 1) return entry;
      return {
        target: entry.target, contentRect: entry.contentRect,
        borderBoxSize: entry.borderBoxSize, contentBoxSize: entry.contentBoxSize,
        devicePixelContentBoxSize: [{ inlineSize: width, blockSize: height }],
      };
    }
    window.ResizeObserver = function (callback) {
      return new Native(function (entries, observer) { callback(entries.map(corrected), observer); });
    };
    window.ResizeObserver.prototype = Native.prototype;
  })();

  var terminal = new Terminal({
    cols: Columns,
    rows: Rows,
    scrollback: 0,
    fontSize: 16,
    fontFamily: "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace",
    lineHeight: 1,
    letterSpacing: 0,
    // Box-drawing and block characters drawn by the terminal itself, so that
    // lines and the fire's half blocks join whatever the font.
    customGlyphs: true,
    cursorStyle: 'underline',
    cursorBlink: true,
    drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1,
    macOptionIsMeta: true,
    screenReaderMode: readerSwitch.checked,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
  });
  window.terminal = terminal;
  window.Module.terminal = terminal;

  var screen = document.getElementById('screen');
  terminal.open(screen);
  var renderer = new CanvasAddon.CanvasAddon();
  terminal.loadAddon(renderer);
  var cells = terminal.element.querySelector('.xterm-screen');

  readerSwitch.addEventListener('change', function () {
    terminal.options.screenReaderMode = readerSwitch.checked;
    silenceTerminalRegion();
    readRows = [];
    fireSaid = false;
    if (readerSwitch.checked) window.Module.snmWaitsForKey();
    window.Module.snmSteadyBlink = readerSwitch.checked;
    storeSetting(readerSwitch.checked);
    // The keyboard goes back to the game, the switch's work done.
    terminal.focus();
  });

  // --- What a screen reader hears ---------------------------------------------

  // With the switch on, each screen is read once, whole, when the game
  // waits for a key on it: the rows that were not on the screen read last
  // (a new screen whole, a question that scrolled in by itself), as the
  // terminal's buffer has them, blanks where the game moved the cursor.
  // The intro's fire, a picture, is said once. xterm.js's own live region,
  // which reads what is written as it comes (words run together, and "too
  // much output" for the fire), is silenced.
  var FireWords = 'The intro: a fire burns under the title line. Press any key to go on.';
  var screenWords = document.getElementById('screen-words');
  var readRows = [];
  var fireSaid = false;
  var reading = false;
  function silenceTerminalRegion() {
    var region = terminal.element && terminal.element.querySelector('.live-region');
    if (region) {
      region.setAttribute('aria-live', 'off');
      region.setAttribute('aria-hidden', 'true');
    }
  }
  function readScreen() {
    reading = false;
    if (!readerSwitch.checked) return;
    var fire = window.Module.fireCanvas;
    if (fire && !fire.hidden) {
      if (!fireSaid) screenWords.textContent = FireWords;
      fireSaid = true;
      readRows = [];
      return;
    }
    fireSaid = false;
    var buffer = terminal.buffer.active, rows = [];
    for (var i = 0; i < Rows; ++i) {
      var line = buffer.getLine(buffer.viewportY + i);
      var text = line ? line.translateToString(true).replace(/\s+$/, '') : '';
      if (text.trim() !== '') rows.push(text);
    }
    var left = readRows.slice();
    var fresh = rows.filter(function (row) {
      var at = left.indexOf(row);
      if (at < 0) return true;
      left.splice(at, 1);
      return false;
    });
    readRows = rows;
    if (fresh.length) screenWords.textContent = fresh.join('\n');
  }
  window.Module.snmWaitsForKey = function () {
    if (!readerSwitch.checked || reading) return;
    reading = true;
    // Once the terminal has taken in everything written so far.
    terminal.write('', readScreen);
  };
  silenceTerminalRegion();

  // The fire is a picture on this canvas, over the terminal's cells
  // (browser_pre.js draws it and places it on its rows).
  var fire = document.createElement('canvas');
  fire.id = 'fire';
  fire.hidden = true;
  fire.setAttribute('aria-hidden', 'true');
  cells.appendChild(fire);
  window.Module.fireCanvas = fire;

  // --- The keyboard ---------------------------------------------------------

  // Keys that the game reads and the browser would take for itself (help,
  // reload, full screen, find, leaving the page): xterm.js still sends them
  // to the game. Printable keys keep their default, which types them. The
  // browser keeps its zoom (Ctrl +, Ctrl -, Ctrl 0) and its paste (Ctrl-V,
  // Shift-Insert), which xterm.js then types into the game, and Tab and
  // Shift-Tab, which move the page's focus to its controls (the game takes
  // Tab only where any key will do; the key row's Tab still sends it).
  var GameKeys = /^(F[0-9]+|Escape|Backspace|Enter|Arrow(Up|Down|Left|Right)|Home|End|PageUp|PageDown|Insert|Delete)$/;
  var BrowserKeys = /^[-+=0_vV]$/;
  terminal.attachCustomKeyEventHandler(function (event) {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
    if ((event.ctrlKey || event.metaKey) && !event.altKey && BrowserKeys.test(event.key)) return false;
    if (event.shiftKey && event.key === 'Insert') return false;
    if (event.type === 'keydown' && (GameKeys.test(event.key) || (event.ctrlKey && !event.altKey && event.key.length === 1)))
      event.preventDefault();
    return true;
  });

  function type(data) {
    if (window.Module.snmType) window.Module.snmType(data);
  }

  // Nothing typed stays in the terminal's input field, where a screen
  // reader, or the next player, could read it back (hidden answers too):
  // it is emptied once xterm.js has taken what was typed, a composition
  // of the device's keyboard once it has ended.
  var field = terminal.textarea;
  var composing = false;
  function forgetTyped() {
    if (!composing && field.value !== '') field.value = '';
  }
  field.addEventListener('compositionstart', function () { composing = true; });
  field.addEventListener('compositionend', function () {
    composing = false;
    setTimeout(forgetTyped, 0);
  });
  field.addEventListener('keyup', forgetTyped);
  // Keys typed before the game has loaded are dropped.
  terminal.onData(function (data) {
    type(data);
    setTimeout(forgetTyped, 0);
  });

  // With the focus on one of the page's controls, a key other than Tab
  // gives the keyboard back to the game and is the game's key (Space and
  // Enter still work the control, and an open dialog keeps its keys).
  var FocusKeys = /^(Tab|Shift|Control|Alt|AltGraph|Meta|CapsLock|NumLock|ContextMenu|Dead|Unidentified)$/;
  document.addEventListener('keydown', function (event) {
    if (event.target === field || event.defaultPrevented || FocusKeys.test(event.key)) return;
    if (event.ctrlKey || event.altKey || event.metaKey || document.querySelector('dialog[open]')) return;
    var control = event.target.closest && event.target.closest('button, input, select, textarea, a');
    if (control && (event.key === ' ' || event.key === 'Enter')) return;
    event.preventDefault();
    terminal.focus();
    var data = TouchKeys[event.key] || (event.key.length === 1 ? event.key : '');
    if (data) type(data);
  });

  // --- The touch screen ------------------------------------------------------

  var touch = window.matchMedia('(pointer: coarse)');
  var keyboardKey = document.getElementById('key-keyboard');
  // The device's keyboard opens only from the row's key: otherwise the
  // terminal takes the keyboard focus without asking for it.
  function setDeviceKeyboard(open) {
    terminal.textarea.setAttribute('inputmode', open ? 'text' : 'none');
    keyboardKey.setAttribute('aria-pressed', open ? 'true' : 'false');
    if (open) {
      // A focused field asks for the keyboard only when it is focused anew.
      terminal.textarea.blur();
      terminal.focus();
    }
  }
  function applyPointer() {
    setDeviceKeyboard(false);
    if (!touch.matches) terminal.textarea.removeAttribute('inputmode');
  }
  applyPointer();
  touch.addEventListener('change', function () { applyPointer(); fitFont(); });

  var keyRow = document.getElementById('keys');
  var screenKeys = document.getElementById('screen-keys');
  // The keys the screen takes, as the game tells them (browser_pre's
  // 'snm-keys'): made anew each time, and after each press, so that no
  // pressed, hovered or focused state stays on a key for the next player.
  var offered = [];
  function showScreenKeys() {
    while (screenKeys.firstChild) screenKeys.removeChild(screenKeys.firstChild);
    offered.forEach(function (key) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = key.label;
      button.dataset.typed = key.typed;
      screenKeys.appendChild(button);
    });
  }
  window.addEventListener('snm-keys', function (event) {
    offered = event.detail || [];
    showScreenKeys();
  });
  if (window.Module.snmOfferedKeys) {
    offered = window.Module.snmOfferedKeys;
    showScreenKeys();
  }
  // The row's keys never take the focus away from the terminal.
  keyRow.addEventListener('pointerdown', function (event) { event.preventDefault(); });
  keyRow.addEventListener('mousedown', function (event) { event.preventDefault(); });
  keyRow.addEventListener('click', function (event) {
    var key = event.target.closest('button');
    if (!key) return;
    if (key === keyboardKey) {
      setDeviceKeyboard(keyboardKey.getAttribute('aria-pressed') !== 'true');
      return;
    }
    if (key.parentNode === screenKeys) {
      type(key.dataset.typed);
      showScreenKeys();
      terminal.focus();
      return;
    }
    var data = TouchKeys[key.dataset.key];
    if (data) type(data);
    terminal.focus();
  });

  // A tap on the screen is a key where any key will do; it neither opens
  // the device's keyboard nor selects text.
  screen.addEventListener('pointerdown', function (event) {
    if (event.pointerType !== 'touch') return;
    event.preventDefault();
    type(TapKey);
    terminal.focus();
  });
  screen.addEventListener('touchstart', function (event) { event.preventDefault(); }, { passive: false });

  // A click anywhere on the page outside its controls gives the keyboard
  // back to the game.
  document.addEventListener('mousedown', function (event) {
    if (event.target.closest('button, input, label, a, select, textarea, .xterm')) return;
    event.preventDefault();
    terminal.focus();
  });

  // --- The layout -------------------------------------------------------------

  var page = document.getElementById('page');
  // The room the screen may take: the window less what the page shows
  // beside it (the hint, the key row, the lines under the screen).
  function room() {
    // The key row at its own height, not the room it was given.
    keyRow.style.height = '';
    var viewport = window.visualViewport;
    var width = document.documentElement.clientWidth;
    var height = window.innerHeight;
    var margin = touch.matches ? 0 : Margin;
    var others = 0;
    for (var i = 0; i < page.children.length; ++i) {
      var child = page.children[i];
      if (child !== screen && child.id !== 'notice' && child.tagName !== 'DIALOG') others += child.getBoundingClientRect().height;
    }
    return { x: width - 2 * margin, y: height - others - 2 * margin, scale: viewport ? viewport.scale : 1 };
  }

  // The largest font size, in steps of FontStep, at which the 80 x 25 cells
  // fit the room: searched between the smallest size and a guess made from
  // the cells' present size, since the cells grow in whole device pixels,
  // not in proportion. Each size tried makes the terminal measure its font
  // again, so the search is kept to a few sizes.
  function fitFont() {
    if (window.devicePixelRatio !== lastRatio) return ratioChanged();
    var size = terminal.options.fontSize;
    var box = cells.getBoundingClientRect();
    if (!box.width || !box.height) return;
    var r = room();
    var fits = function (s) {
      terminal.options.fontSize = s;
      var b = cells.getBoundingClientRect();
      return b.width <= r.x && b.height <= r.y;
    };
    var low = SmallestFont / FontStep;
    var high = Math.ceil(1.25 * size * Math.min(r.x / box.width, r.y / box.height) / FontStep) + 1;
    if (high <= low) high = low + 1;
    while (high - low > 1) {
      var middle = Math.floor((low + high) / 2);
      if (fits(middle * FontStep)) low = middle; else high = middle;
    }
    if (terminal.options.fontSize !== low * FontStep) terminal.options.fontSize = low * FontStep;
    keepCursorInSight();
  }

  // Upright, the screen takes the phone's width and the key row the height
  // it leaves, so that the keys are large and little stays empty.
  var upright = window.matchMedia('(orientation: portrait)');
  function fillUpright() {
    if (!touch.matches || !upright.matches) return;
    var used = 0;
    for (var i = 0; i < page.children.length; ++i) {
      var child = page.children[i];
      if (child.id === 'notice' || child.tagName === 'DIALOG') continue;
      var style = window.getComputedStyle(child);
      used += child.getBoundingClientRect().height + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    }
    var spare = Math.floor(window.innerHeight - used);
    if (spare > 0) keyRow.style.height = (keyRow.getBoundingClientRect().height + spare) + 'px';
  }

  // After a change of the device pixel ratio (browser zoom, another
  // monitor, a phone's emulation) the terminal's renderer, which sizes its
  // canvases for the ratio it started with, is made anew: the screen is
  // drawn whole and sharp at the new ratio.
  var lastRatio = window.devicePixelRatio;
  var ratioWatch = null;
  function watchRatio() {
    if (ratioWatch) ratioWatch.removeEventListener('change', ratioChanged);
    ratioWatch = window.matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
    ratioWatch.addEventListener('change', ratioChanged);
  }
  function ratioChanged() {
    watchRatio();
    if (window.devicePixelRatio === lastRatio) return;
    lastRatio = window.devicePixelRatio;
    renderer.dispose();
    renderer = new CanvasAddon.CanvasAddon();
    terminal.loadAddon(renderer);
    fitFont();
    terminal.refresh(0, Rows - 1);
  }
  watchRatio();
  // Chromium's emulation changes the ratio without an event after its
  // first change: the ratio is also looked at a few times a second.
  setInterval(function () { if (window.devicePixelRatio !== lastRatio) ratioChanged(); }, RatioCheckMs);

  // When the device's keyboard covers part of the page (the visual
  // viewport is shorter than the window), the key row stands just above
  // the keyboard and the page moves up so that the screen's cursor row
  // stays in sight above the row.
  function keepCursorInSight() {
    var viewport = window.visualViewport;
    var shift = 0;
    var covered = !!viewport && touch.matches && viewport.height < window.innerHeight - 1;
    keyRow.classList.toggle('floating', covered);
    // Above the device's keyboard the row keeps to its own height.
    if (covered) keyRow.style.height = ''; else fillUpright();
    var rowTop = 0;
    if (covered) {
      rowTop = viewport.offsetTop + viewport.height - keyRow.getBoundingClientRect().height;
      var box = cells.getBoundingClientRect();
      var cursorBottom = box.top + parseFloat(page.dataset.shift || 0) +
                         (terminal.buffer.active.cursorY + 1) * box.height / Rows;
      shift = Math.max(0, Math.ceil(cursorBottom - rowTop));
    }
    if (String(shift) !== (page.dataset.shift || '0')) {
      page.dataset.shift = String(shift);
      page.style.transform = shift ? 'translateY(' + -shift + 'px)' : '';
    }
    // The moved page is the row's frame of reference.
    keyRow.style.top = covered ? (rowTop + shift) + 'px' : '';
  }

  window.addEventListener('resize', fitFont);
  // The lines under the screen grow when the storage's line shows.
  if (window.ResizeObserver) new ResizeObserver(function () { fitFont(); }).observe(document.getElementById('page-lines'));
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', keepCursorInSight);
    window.visualViewport.addEventListener('scroll', keepCursorInSight);
  }
  terminal.onCursorMove(keepCursorInSight);
  fitFont();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitFont);

  terminal.focus();

  // --- Offline ----------------------------------------------------------------

  // The service worker keeps the page, the game and the question files for
  // play without a network; browsers allow it on https and on localhost.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function (e) { console.warn('No offline play: ' + e); });
    });
  }
})();
