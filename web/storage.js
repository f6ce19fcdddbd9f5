// The page's side of the game folder's storage (the game's side is
// src/console/browser_pre.js): the one line under the screen that says
// what the browser does not keep and what to do, the control that resets
// the stored scores and saved games behind a confirmation, and the question
// before the page is left while a test runs.
'use strict';

(function () {
  var Texts = {
    'refused-at-start':
      'This browser keeps no data for this page, so the hall of fame and saved games last only until the page is ' +
      'closed. To keep them, allow site data (cookies) for this address in the browser\'s settings, then reload.',
    'no-locks':
      'This address gives the page no locks between tabs (it is neither https nor localhost): ' +
      'play in one tab at a time, or open the game over https.',
    'write-refused': function (names) {
      return 'The browser refused to store ' + names.join(', ') + ' (its storage is full, or this site\'s data was ' +
        'cleared): kept only until the page is closed. Free some disk space or allow site data for this address ' +
        'to keep what the game writes next.';
    },
    'not-kept': function (names) {
      var them = names.length > 1 ? 'them' : 'it';
      return 'What this tab wrote to ' + names.join(', ') + ' while the browser refused to store ' + them +
        ' was not kept: another tab has stored ' + them + ' since, and this tab goes on from there.';
    },
    damaged:
      'A damaged file stopped the game. The control "Reset stored scores and saved games" deletes the hall of ' +
      'fame and the saved games this browser keeps for the page; the next game then starts afresh.',
    reset: 'The stored scores and saved games are deleted.',
    'reset-refused': 'The browser did not let the page delete its stored scores and saved games.',
  };

  var refusedNames = [];
  var lostNames = [];
  var shown = {};

  function line() { return document.getElementById('storage-line'); }

  // Every kind of news has its sentence; the line shows them all, in this
  // order.
  var Order = ['refused-at-start', 'no-locks', 'write-refused', 'not-kept', 'damaged', 'reset', 'reset-refused'];
  function show(kind, text) {
    if (text) shown[kind] = text; else delete shown[kind];
    var el = line();
    if (!el) return;
    el.textContent = Order.filter(function (k) { return shown[k]; }).map(function (k) { return shown[k]; }).join(' ');
    el.hidden = el.textContent === '';
  }

  // The names of a list less one; the list's sentence goes with its last.
  function drop(names, name, kind) {
    var at = names.indexOf(name);
    if (at >= 0) names.splice(at, 1);
    show(kind, names.length ? Texts[kind](names) : null);
  }

  function take(notice) {
    if (notice.kind === 'write-refused') {
      var name = notice.detail.split(' ')[0];
      if (refusedNames.indexOf(name) < 0) refusedNames.push(name);
      show('write-refused', Texts['write-refused'](refusedNames));
    } else if (notice.kind === 'stored') {
      // Stored after all: no longer kept only for the visit.
      drop(refusedNames, notice.detail, 'write-refused');
    } else if (notice.kind === 'not-kept') {
      drop(refusedNames, notice.detail, 'write-refused');
      if (lostNames.indexOf(notice.detail) < 0) lostNames.push(notice.detail);
      show('not-kept', Texts['not-kept'](lostNames));
    } else if (Texts[notice.kind]) {
      show(notice.kind, Texts[notice.kind]);
    }
  }

  window.addEventListener('snm-storage', function (event) { take(event.detail); });
  // A run-time error 100: a file that ends inside a record, or a saved game
  // that cannot go on.
  var DamagedFileError = 100;
  window.addEventListener('snm-run-stopped', function (event) {
    if (event.detail && event.detail.code === DamagedFileError) show('damaged', Texts.damaged);
  });

  function giveKeysBack() {
    if (window.terminal) window.terminal.focus();
  }

  function setUp() {
    // What the game's start said before this script ran.
    var early = (window.Module && window.Module.snmStorageNotices) || [];
    early.forEach(take);

    var reset = document.getElementById('storage-reset');
    var dialog = document.getElementById('storage-reset-confirm');
    if (!reset || !dialog) return;
    reset.addEventListener('click', function () {
      if (dialog.showModal) dialog.showModal(); else dialog.setAttribute('open', '');
      // The safe answer has the focus, so that Enter keeps everything.
      document.getElementById('storage-reset-no').focus();
    });
    dialog.addEventListener('close', function () {
      giveKeysBack();
      if (dialog.returnValue !== 'reset') return;
      var module = window.Module;
      if (!module || !module.snmResetFolder) {
        show('reset-refused', Texts['reset-refused']);
        return;
      }
      show('reset', null);
      // What the storage said before the reset no longer holds; what it
      // says of the reset's own writes does.
      refusedNames = [];
      lostNames = [];
      show('write-refused', null);
      show('not-kept', null);
      show('damaged', null);
      show('reset-refused', null);
      module.snmResetFolder().then(function (done) {
        show(done ? 'reset' : 'reset-refused', done ? Texts.reset : Texts['reset-refused']);
      });
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp); else setUp();

  // While a test runs (from its first question until every player has seen
  // the results) a reload or a close asks first; browsers show their own
  // words, and phones' browsers may not ask at all.
  window.addEventListener('beforeunload', function (event) {
    if (!(window.Module && window.Module.snmLeaveWarning)) return undefined;
    event.preventDefault();
    event.returnValue = '';
    return '';
  });
})();
