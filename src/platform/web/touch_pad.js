// The on-screen pad (Module.fdPad): on a touch screen, buttons for a player's nine actions
// and Enter, laid out as player 2's keypad is (fire, ping and reload on top; mode, up and
// turn; left, No and right; Enter, down and Yes), Yes and No for the question "Another match?
// (Y/N)" in the keypad's two free places. It is a control of the page's bar, so the page lays
// it out beside or below the picture and never over the picture or the bar's links, upright
// or sideways; unlike the bar's other controls it stays in sight while the game is played. The program asks
// for it with show(); it appears only on a touch screen, or at the first touch. A button
// gives its key at once, and while held repeats it as a held key does. Each press also opens
// the page's audio, which a browser starts only at a gesture.
Module.fdPad = (function () {
  "use strict";
  // Buttons by their number in the platform's order (0-8 the actions, 9 Enter), then Yes and
  // No (10, 11), which the game's keys never need, so they sit where the keypad has none.
  var grid = [8, 7, 5, 4, 2, 6, 0, 11, 1, 9, 3, 10];
  var labels = ["Left", "Right", "Up", "Down", "Mode", "Reload", "Turn", "Ping", "Fire", "Enter",
    "Yes", "No"];
  // Yes and No are the keys Y and N, typed as the keyboard types them, so that they reach
  // whatever reads the keyboard: the page's game, or the guest's link to the host.
  var typed = { 10: ["KeyY", "y", 89], 11: ["KeyN", "n", 78] };
  var repeatAfterMs = 500, repeatEveryMs = 100;
  var pad = null, wanted = false;

  function touchScreen() {
    return (navigator.maxTouchPoints || 0) > 0 ||
      (window.matchMedia && window.matchMedia("(pointer: coarse)").matches);
  }

  function type(key) {
    ["keydown", "keyup"].forEach(function (kind) {
      window.dispatchEvent(new KeyboardEvent(kind, {
        code: key[0], key: key[1], keyCode: key[2], which: key[2], bubbles: true
      }));
    });
  }

  function press(button) {
    if (Module.fdOpenAudio) Module.fdOpenAudio();
    if (typed[button]) {
      type(typed[button]);
    } else {
      Module._fd_web_pad_press(button);
    }
  }

  function build() {
    var style = document.createElement("style");
    style.textContent =
      "#fdpad { display: grid; flex: none; visibility: visible;" +
      " grid-template-columns: repeat(3, var(--fdpad)); grid-auto-rows: var(--fdpad);" +
      " gap: 6px; --fdpad: min(13vmin, 60px); touch-action: none; user-select: none;" +
      " -webkit-user-select: none; }" +
      "@media (orientation: landscape) { #fdpad { --fdpad: min(10vmin, 60px); } }" +
      "#bar.hidden #fdpad button { pointer-events: auto; }" +
      "#fdpad button { margin: 0; padding: 0; font: 12px sans-serif; color: #ddd;" +
      " background: rgba(40, 40, 40, 0.55); border: 1px solid #555; border-radius: 8px;" +
      " touch-action: none; }" +
      "#fdpad button.down { background: rgba(110, 110, 110, 0.8); }";
    document.head.appendChild(style);
    pad = document.createElement("div");
    pad.id = "fdpad";
    pad.setAttribute("aria-label", "Keys");
    grid.forEach(function (button) {
      if (button < 0) {
        pad.appendChild(document.createElement("span"));
        return;
      }
      var b = document.createElement("button");
      b.type = "button";
      b.tabIndex = -1;
      b.textContent = labels[button];
      b.dataset.button = String(button);
      var timer = 0;
      function release() {
        clearTimeout(timer);
        timer = 0;
        b.classList.remove("down");
      }
      function repeat() {
        press(button);
        timer = setTimeout(repeat, repeatEveryMs);
      }
      b.addEventListener("pointerdown", function (e) {
        e.preventDefault();
        if (b.setPointerCapture) {
          try { b.setPointerCapture(e.pointerId); } catch (err) { /* not capturable */ }
        }
        release();
        b.classList.add("down");
        press(button);
        timer = setTimeout(repeat, repeatAfterMs);
      });
      ["pointerup", "pointercancel", "lostpointercapture"].forEach(function (type) {
        b.addEventListener(type, release);
      });
      b.addEventListener("contextmenu", function (e) { e.preventDefault(); });
      pad.appendChild(b);
    });
    (document.getElementById("bar") || document.body).appendChild(pad);
  }

  function appear() {
    if (!pad) build();
    pad.hidden = false;
    if (window.fdPage) window.fdPage.layout();
  }

  // A screen that turns out to be touched shows the pad from then on.
  window.addEventListener("touchstart", function () {
    if (wanted) appear();
  }, { passive: true });

  return {
    show: function () {
      wanted = true;
      if (touchScreen()) appear();
    }
  };
})();
