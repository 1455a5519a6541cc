// The browser guest's page (Module.fdGuest), around the game page's own display: the join
// code from the link's fragment (#code=CODE to play, #watch=CODE to watch; a fragment never
// reaches the server), or from a small form when the link has none or the code was refused;
// the WebSocket to the host that carries the datagrams, opened again whenever it closes
// until the program closes it (a host under attack may close it to make room); and the state
// and round trip shown in the border beside the picture. The protocol itself runs in the
// WebAssembly: this only carries bytes, and a datagram lost while the socket is down is lost
// as on any link.
Module.fdGuest = (function () {
  "use strict";
  var maxInbox = 256;  // datagrams held for the program at most; more are dropped
  var maxBuffered = 65536;  // bytes the socket may hold unsent; beyond, a datagram is dropped
  // A closed socket is opened again after a wait that doubles from the first to the last,
  // each with a quarter of it at random, so that many pages do not return in step; the
  // first wait again once the host has answered on a socket (ms).
  var firstRetry = 250, lastRetry = 4000;
  var inbox = [], socket = null, closed = false, retry = firstRetry, retryTimer = 0;
  // When each key went down, on the page's clock (ms), for measurements: at most 10,000.
  var keyTimes = [];
  window.addEventListener("keydown", function (e) {
    if (keyTimes.length < 10000 && !e.repeat) keyTimes.push(e.timeStamp);
  }, true);

  var style = document.createElement("style");
  style.textContent =
    // A layer of its own, so that a new round trip repaints only the box, not the picture.
    "#fdstatus { position: fixed; left: 8px; top: 8px; z-index: 4; font: 12px sans-serif;" +
    " color: #aaa; pointer-events: none; overflow: hidden; will-change: transform;" +
    " contain: layout paint; }" +
    // In the border beside a picture that fills the height, or above one that fills the width.
    "@media (min-aspect-ratio: 4/3) {" +
    " #fdstatus { max-width: max(80px, calc((100vw - 133.33vh) / 2 - 16px)); } }" +
    "@media (max-aspect-ratio: 4/3) {" +
    " #fdstatus { right: 8px; max-height: max(30px, calc((100vh - 75vw) / 2 - 10px)); } }" +
    "#fdstatus b { color: #ddd; font-weight: normal; }" +
    "#fdjoin { position: fixed; left: 50%; top: 50%; transform: translate(-50%, -50%);" +
    " z-index: 6; padding: 14px 18px; font: 14px sans-serif; color: #ddd; background: #111;" +
    " border: 1px solid #444; border-radius: 4px; }" +
    "#fdjoin input[type=text] { font: 16px monospace; width: 11em; margin: 6px 0;" +
    " text-transform: uppercase; }" +
    "#fdjoin p { margin: 4px 0; }" +
    "#fdjoin .why { color: #e88; }";
  document.head.appendChild(style);
  // The picture last handed to the display, for measurements and tests: a view of the
  // program's own buffer, which holds what the display was last given while the program
  // runs, and a copy of it once the program has ended.
  var shown = null;
  if (window.fdPage) {
    var show = window.fdPage.show;
    window.fdPage.show = function (rgba) {
      shown = rgba;
      show(rgba);
    };
  }
  // The game page's own links (the computer opponent) mean nothing here.
  var opponent = document.getElementById("opponent");
  if (opponent) opponent.hidden = true;
  var statusBox = document.createElement("div");
  statusBox.id = "fdstatus";
  statusBox.setAttribute("role", "status");
  document.body.appendChild(statusBox);

  function connect() {
    var scheme = location.protocol == "https:" ? "wss://" : "ws://";
    var s = new WebSocket(scheme + location.host + "/ws");
    socket = s;
    s.binaryType = "arraybuffer";
    s.onmessage = function (e) {
      if (s !== socket || !(e.data instanceof ArrayBuffer)) return;
      retry = firstRetry;
      if (inbox.length < maxInbox) inbox.push(new Uint8Array(e.data));
      Module.fdWakeUp();
    };
    s.onclose = function () {
      if (s !== socket || closed) return;
      var wait = retry * (1 + Math.random() / 4);
      retry = Math.min(retry * 2, lastRetry);
      retryTimer = setTimeout(function () {
        if (!closed && s === socket) connect();
      }, wait);
    };
  }

  // The code and role the link gives: "P:CODE" to play, "W:CODE" to watch, "" for none.
  function fromLink() {
    var params = new URLSearchParams(location.hash.replace(/^#/, ""));
    if (params.get("code")) return "P:" + params.get("code");
    if (params.get("watch")) return "W:" + params.get("watch");
    return "";
  }

  // Asks for the code in a small form; resolves with "P:CODE" or "W:CODE".
  function askCode(why) {
    return new Promise(function (resolve) {
      var form = document.createElement("form");
      form.id = "fdjoin";
      var p = document.createElement("p");
      p.textContent = "Forest Duel: the join code the host gave you";
      form.appendChild(p);
      if (why) {
        var w = document.createElement("p");
        w.className = "why";
        w.textContent = why;
        form.appendChild(w);
      }
      var input = document.createElement("input");
      input.type = "text";
      input.name = "code";
      input.autocomplete = "off";
      input.spellcheck = false;
      input.placeholder = "7K3F-Q9XM";
      form.appendChild(input);
      var row = document.createElement("p");
      var watch = document.createElement("input");
      watch.type = "checkbox";
      watch.id = "fdwatch";
      var label = document.createElement("label");
      label.htmlFor = "fdwatch";
      label.textContent = " only watch";
      row.appendChild(watch);
      row.appendChild(label);
      form.appendChild(row);
      var go = document.createElement("button");
      go.type = "submit";
      go.textContent = "Join";
      form.appendChild(go);
      form.addEventListener("keydown", function (e) { e.stopPropagation(); }, true);
      form.addEventListener("submit", function (e) {
        e.preventDefault();
        var code = input.value.trim();
        if (!code) return;
        form.remove();
        // The code goes into the fragment, so that a reload joins again; never to the server.
        history.replaceState(null, "", "#" + (watch.checked ? "watch=" : "code=") +
          encodeURIComponent(code));
        resolve((watch.checked ? "W:" : "P:") + code);
      });
      document.body.appendChild(form);
      input.focus();
    });
  }

  return {
    // The code to use: the link's (when `why` is empty), else the form's.
    code: function (why) {
      var linked = why ? "" : fromLink();
      return linked ? Promise.resolve(linked) : askCode(why);
    },
    // Opens the WebSocket to the host that served the page, and keeps it open.
    open: function () {
      inbox = [];
      closed = false;
      retry = firstRetry;
      connect();
    },
    // The next datagram that came, copied to `ptr` (at most `cap` bytes): its size, -1 when
    // none waits, -2 when none waits and the program has closed the socket.
    take: function (ptr, cap) {
      var d = inbox.shift();
      if (!d) return closed ? -2 : -1;
      if (d.length > cap) return 0;
      HEAPU8.set(d, ptr);
      return d.length;
    },
    send: function (ptr, size) {
      if (!socket || socket.readyState != 1 || socket.bufferedAmount > maxBuffered) return;
      socket.send(HEAPU8.slice(ptr, ptr + size));
    },
    close: function () {
      closed = true;
      clearTimeout(retryTimer);
      if (socket) socket.close();
    },
    // For measurements: the keys' times, and the program's figures (its clock is the page's).
    figures: function () {
      var f = JSON.parse(UTF8ToString(Module._fd_guest_figures()));
      f.keyDownMs = keyTimes.slice();
      return f;
    },
    // The picture last handed to the display, as RGB bytes (640 x 200), or [] for none.
    shownPicture: function () {
      var out = [];
      if (!shown) return out;
      for (var i = 0; i < shown.length; i += 4) out.push(shown[i], shown[i + 1], shown[i + 2]);
      return out;
    },
    // The state beside the picture: its kind (joining, playing, silent, ended), a short line
    // and a second (may be empty).
    status: function (kind, state, detail) {
      statusBox.textContent = "";
      var b = document.createElement("b");
      b.textContent = state;
      statusBox.appendChild(b);
      if (detail) {
        statusBox.appendChild(document.createElement("br"));
        statusBox.appendChild(document.createTextNode(detail));
      }
      statusBox.dataset.state = kind;
      if (kind == "ended" && shown) shown = shown.slice();
    }
  };
})();
