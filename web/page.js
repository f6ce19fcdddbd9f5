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

  // The font size at which 80 x 25 cells fill the window best.
  var fitting = false;
  function fitFont() {
    if (fitting) return;
    fitting = true;
    var tries = 0;
    var step = function () {
      var box = terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
      var roomX = window.innerWidth - 2 * Margin;
      var roomY = window.innerHeight - 2 * Margin;
      var size = terminal.options.fontSize;
      var next = size;
      if (box.width > roomX || box.height > roomY) {
        next = Math.max(SmallestFont, Math.min(size - 1, Math.floor(size * Math.min(roomX / box.width, roomY / box.height))));
      } else if (tries === 0) {
        next = Math.max(SmallestFont, Math.floor(size * Math.min(roomX / box.width, roomY / box.height)));
      }
      if (next !== size && tries++ < 12) {
        terminal.options.fontSize = next;
        requestAnimationFrame(step);
      } else {
        fitting = false;
      }
    };
    requestAnimationFrame(step);
  }
  window.addEventListener('resize', fitFont);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitFont);
  fitFont();

  function showNotice(text) {
    var notice = document.getElementById('notice');
    notice.textContent = text;
    notice.hidden = false;
  }

  // The address may carry the game's argument: index.html?/notitle.
  var argument = decodeURIComponent(window.location.search.replace(/^\?/, ''));

  window.Module = {
    terminal: terminal,
    arguments: argument ? [argument] : [],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onAbort: function (what) { showNotice('The game stopped: ' + what + '. Reload the page to start again.'); },
  };

  // Keys typed before the game has loaded are dropped.
  terminal.onData(function (data) { if (window.Module.snmType) window.Module.snmType(data); });
  terminal.focus();
})();
