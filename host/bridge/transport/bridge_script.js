(function (handlerName, secret, installLinkClicks) {
  'use strict';
  // Runs before any script of the document. Everything the bridge uses later is taken here,
  // so that a page script that replaces a global or plants a getter or toJSON on a prototype
  // (Object, Array, String, JSON, Promise, Function) never sees the secret or a reply: the
  // message text is written by the serialiser below from primitives and the document's own
  // objects only, and the reply is parsed in a chain built from saved functions. What the page
  // then does with its reply is the page's own affair.
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const create = Object.create;
  const keys = Object.keys;
  const isArray = Array.isArray;
  const isFinite = Number.isFinite;
  const parse = JSON.parse;
  const charCodeAt = String.prototype.charCodeAt;
  const toHex = Number.prototype.toString;
  const toText = String;
  const now = Date.now;
  const PromiseCtor = Promise;
  const then = Promise.prototype.then;
  const reject = Promise.reject;
  const addEventListener = EventTarget.prototype.addEventListener;
  const channel = window.webkit.messageHandlers[handlerName];
  const postMessage = channel.postMessage;
  const post = (text) => apply(postMessage, channel, [text]);
  const fail = (text) => apply(reject, PromiseCtor, [text]);
  // A descriptor of our own: the page may plant `get` or `value` on Object.prototype.
  const noConstructor = create(null);
  noConstructor.value = undefined;

  // The URL opener answers only shortly after the user's own click or key press in the page,
  // once per gesture: a script cannot make trusted events, and it cannot reach this listener,
  // which runs before any of the page's own.
  const OPENER = 'plugin:opener|open_url';
  const GESTURE_MS = 10000;
  let gestureAt = -Infinity;
  const noteGesture = (event) => {
    if (event.isTrusted) gestureAt = now();
  };
  apply(addEventListener, window, ['click', noteGesture, true]);
  apply(addEventListener, window, ['keydown', noteGesture, true]);
  const takeGesture = () => {
    const fresh = now() - gestureAt <= GESTURE_MS;
    gestureAt = -Infinity;
    return fresh;
  };

  const MAX_DEPTH = 1000;
  const SHORT = create(null);
  SHORT[0x08] = '\\b'; SHORT[0x09] = '\\t'; SHORT[0x0a] = '\\n'; SHORT[0x0c] = '\\f'; SHORT[0x0d] = '\\r';
  SHORT[0x22] = '\\"'; SHORT[0x5c] = '\\\\';
  const escape = (code) => {
    const hex = apply(toHex, code, [16]);
    return '\\u' + (code < 0x10 ? '000' : code < 0x100 ? '00' : code < 0x1000 ? '0' : '') + hex;
  };
  // As JSON.stringify quotes: short escapes, other controls and lone surrogates as \uXXXX.
  const quote = (text) => {
    let out = '"';
    const length = text.length;
    for (let i = 0; i < length; i++) {
      const code = apply(charCodeAt, text, [i]);
      if (code < 0x20 || code === 0x22 || code === 0x5c) {
        out += SHORT[code] !== undefined ? SHORT[code] : escape(code);
      } else if (code >= 0xd800 && code <= 0xdbff) {
        const next = i + 1 < length ? apply(charCodeAt, text, [i + 1]) : 0;
        if (next >= 0xdc00 && next <= 0xdfff) {
          out += text[i] + text[i + 1];
          i++;
        } else out += escape(code);
      } else if (code >= 0xdc00 && code <= 0xdfff) {
        out += escape(code);
      } else out += text[i];
    }
    return out + '"';
  };
  // JSON text of a value made of null, booleans, numbers, text, arrays and plain objects, as
  // JSON.stringify writes it, except that toJSON is never called. Undefined (and functions or
  // symbols) is left out of objects and written as null in arrays.
  const write = (value, depth) => {
    if (depth > MAX_DEPTH) throw 'nested deeper than ' + MAX_DEPTH + ' levels';
    if (value === null) return 'null';
    switch (typeof value) {
      case 'boolean': return value ? 'true' : 'false';
      case 'number': return isFinite(value) ? toText(value) : 'null';
      case 'string': return quote(value);
      case 'bigint': throw 'a BigInt cannot be sent';
      case 'object': break;
      default: return undefined;
    }
    let out = '';
    if (isArray(value)) {
      const length = value.length;
      for (let i = 0; i < length; i++) {
        const item = write(value[i], depth + 1);
        out += (i ? ',' : '') + (item === undefined ? 'null' : item);
      }
      return '[' + out + ']';
    }
    const names = keys(value);
    for (let i = 0; i < names.length; i++) {
      const item = write(value[names[i]], depth + 1);
      if (item !== undefined) out += (out ? ',' : '') + quote(names[i]) + ':' + item;
    }
    return '{' + out + '}';
  };
  const describe = (error) =>
    typeof error === 'string' ? error : error && typeof error.message === 'string' ? error.message : toText(error);

  const invoke = (command, args) => {
    const name = toText(command);
    if (name === OPENER && !takeGesture()) {
      return fail('Not opening the url: the opener answers only a click or key press in the page');
    }
    // The page's own values are written first; the secret joins a finished text.
    let body;
    try {
      body = '"command":' + quote(name) + ',"args":' + (args === undefined ? '{}' : write(args, 2) ?? 'null');
    } catch (error) {
      return fail('Invalid arguments for ' + name + ': ' + describe(error));
    }
    const sent = post('{"secret":' + quote(secret) + ',' + body + '}');
    // No constructor of the page's choosing: `then` makes its promise with the engine's own.
    defineProperty(sent, 'constructor', noConstructor);
    return apply(then, sent, [
      (reply) => parse(reply),
      (error) => {
        throw describe(error);
      },
    ]);
  };

  const bridge = create(null);
  bridge.invoke = (command, args, options) => invoke(command, args);
  defineProperty(window, 'hostBridge', {
    value: freeze(bridge),
    configurable: true, enumerable: false, writable: false,
  });
  installLinkClicks(invoke);
})
