// The page: an 80 x 25 xterm.js terminal with its font scaled to fill the
// window, the keyboard given to it, and the game (sinometer.js) started on
// it. The terminal stays reachable as window.terminal.
'use strict';

(function () {
  var Columns = 80;
  var Rows = 25;
  // Room left around the screen, in CSS pixels.
  var Margin = 8;
  var SmallestFont = 6;

  // The browser's storage takes a while to wake in a new session: the game
  // folder's database is opened (and closed) at once, so that it is ready
  // by the time the game loads the folder from it (browser_pre.js).
  try {
    var warm = window.indexedDB.open('/sinometer');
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
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
  });
  window.terminal = terminal;
  window.Module.terminal = terminal;

  var screen = document.getElementById('screen');
  terminal.open(screen);
  terminal.loadAddon(new CanvasAddon.CanvasAddon());

  // Keys that the game reads and the browser would take for itself (help,
  // reload, full screen, find, leaving the page): xterm.js still sends them
  // to the game. Printable keys keep their default, which types them.
  var GameKeys = /^(F[0-9]+|Escape|Tab|Backspace|Enter|Arrow(Up|Down|Left|Right)|Home|End|PageUp|PageDown|Insert|Delete)$/;
  terminal.attachCustomKeyEventHandler(function (event) {
    if (event.type === 'keydown' && (GameKeys.test(event.key) || (event.ctrlKey && !event.altKey && event.key.length === 1)))
      event.preventDefault();
    return true;
  });

  // The font size at which 80 x 25 cells fill the window best: worked out
  // from the cell size at the present size, then checked once, since every
  // new size makes the terminal draw its glyphs anew.
  function fitFont() {
    var size = terminal.options.fontSize;
    var box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    if (!box.width || !box.height) return;
    var roomX = window.innerWidth - 2 * Margin;
    var roomY = window.innerHeight - 2 * Margin;
    var next = Math.max(SmallestFont, Math.floor(size * Math.min(roomX / box.width, roomY / box.height)));
    if (next === size) return;
    terminal.options.fontSize = next;
    box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
    if ((box.width > roomX || box.height > roomY) && next > SmallestFont) terminal.options.fontSize = next - 1;
  }
  window.addEventListener('resize', fitFont);
  fitFont();
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitFont);

  // Keys typed before the game has loaded are dropped.
  terminal.onData(function (data) { if (window.Module.snmType) window.Module.snmType(data); });
  terminal.focus();
})();
