// The bridge script in a realm of its own, with the page's scripts played by code that runs after
// it: they replace globals and plant getters, setters and toJSON on the prototypes, and record
// everything they are handed. None of it may ever see the secret or a reply.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');
const bridgeSource = read('../bridge_script.js');
const linkClickSource = read('../../url_opener/link_click_script.js');
const SECRET = 'c0ffee5ecret0123456789abcdef';

// A document start: a window with the script message channel and listeners, then the bridge
// script exactly as the host composes it.
function start({ reply = '"token-Qx7"' } = {}) {
  const posted = [];
  const seen = [];
  const context = vm.createContext({
    console, URL,
    __post: (text) => posted.push(text),
    __note: (values) => seen.push(values),
  });
  // The stand-in for the engine keeps to functions saved here: the page's hooks must record
  // only what the bridge script hands them.
  const page = vm.runInContext(
    `(() => {
      const apply = Reflect.apply, post = __post, P = Promise, resolve = P.resolve, reject = P.reject;
      const listeners = [];
      class EventTarget {
        addEventListener(type, listener, capture) { listeners.push({ type, listener, capture: !!capture }); }
      }
      globalThis.EventTarget = EventTarget;
      const window = new EventTarget();
      const clock = { now: 1000 };
      Date.now = () => clock.now;
      let answer = () => apply(resolve, P, [${JSON.stringify(reply)}]);
      window.webkit = { messageHandlers: { tessellonHost: { postMessage(text) { post(text); return answer(text); } } } };
      window.document = { baseURI: 'http://localhost:1420/' };
      globalThis.window = window;
      globalThis.document = window.document;
      return {
        clock,
        refuse(text) { answer = () => apply(reject, P, [new Error(text)]); },
        dispatch(type, init) {
          let prevented = false;
          const event = { type, isTrusted: true, button: 0, defaultPrevented: false, ...init,
                          preventDefault() { prevented = true; } };
          for (const phase of [true, false])
            for (const l of listeners) if (l.type === type && l.capture === phase) l.listener(event);
          return prevented;
        },
      };
    })()`,
    context,
  );
  page.posted = posted;
  vm.runInContext(`(${bridgeSource})("tessellonHost", ${JSON.stringify(SECRET)}, (${linkClickSource}));`, context);
  // Saved before the page's scripts plant anything, to read the results as a harmless caller would.
  const then = vm.runInContext('Promise.prototype.then', context);
  const settle = (promise) =>
    new Promise((resolve) => then.call(promise, (value) => resolve({ value }), (error) => resolve({ error })));
  return { context, page, seen, settle, hostBridge: vm.runInContext('window.hostBridge', context) };
}

// Everything a hostile page script can hook after the bridge script ran; each hook records what
// it gets and otherwise behaves as the original.
const HOSTILE = `(() => {
  const record = __note, apply = Reflect.apply, define = Object.defineProperty;
  const note = (...values) => record(values);
  const wrap = (owner, name) => {
    const original = owner[name];
    define(owner, name, { configurable: true, writable: true, value: function (...args) {
      note(this, ...args);
      return apply(original, this, args);
    } });
  };
  const plant = (owner, name) => define(owner, name, { configurable: true,
    get() { note(this, name); return undefined; }, set(v) { note(this, name, v); } });
  for (const [owner, names] of [
    [JSON, ['stringify', 'parse']],
    [String.prototype, ['charCodeAt', 'charAt', 'replace', 'substring', 'slice', 'concat', 'toString', 'padStart', 'codePointAt']],
    [Array.prototype, ['join', 'push', 'map', 'indexOf']],
    [Promise.prototype, ['then', 'catch', 'finally']],
    [Promise, ['resolve', 'reject']],
    [Function.prototype, ['call', 'apply', 'bind']],
    [Object, ['keys', 'defineProperty', 'create', 'freeze', 'entries']],
    [Reflect, ['apply']],
    [Number.prototype, ['toString']],
    [Array, ['isArray']],
    [Number, ['isFinite']],
  ]) for (const name of names) wrap(owner, name);
  define(String.prototype, 'toJSON', { configurable: true, value() { note(this, 'toJSON'); return String(this); } });
  define(Promise, Symbol.species, { configurable: true, get() { note(this, 'species'); return Promise; } });
  plant(Promise.prototype, 'constructor');
  for (const name of ['0', '1', '2', 'toJSON']) plant(Array.prototype, name);
  for (const name of ['secret', 'command', 'args', 'options', 'toJSON', 'then', '0', '1', 'get', 'set', 'value'])
    plant(Object.prototype, name);
})()`;

// Whether any recorded value holds the text, searched through own data properties only.
function holds(values, text, seen = new Set()) {
  for (const value of values) {
    if (typeof value === 'string' && value.includes(text)) return true;
    if ((typeof value === 'object' || typeof value === 'function') && value !== null && !seen.has(value)) {
      seen.add(value);
      const own = Object.values(Object.getOwnPropertyDescriptors(value)).filter((d) => 'value' in d);
      if (holds(own.map((d) => d.value), text, seen)) return true;
    }
  }
  return false;
}

test('prototype hooks planted by the page see neither the secret nor a reply', async () => {
  const { context, page, seen, settle, hostBridge } = start();
  vm.runInContext(HOSTILE, context);
  const args = vm.runInContext('({ key: "twitch_access_token", list: [1, "two", { three: [null] }] })', context);
  const reply = await settle(hostBridge.invoke('get_stored_token', args));
  assert.equal(reply.value, 'token-Qx7');
  assert.equal(page.posted.length, 1);
  assert.deepEqual(JSON.parse(page.posted[0]), {
    secret: SECRET, command: 'get_stored_token', args: { key: 'twitch_access_token', list: [1, 'two', { three: [null] }] },
  });
  assert.ok(seen.length > 0, 'the hooks are in place and see the page\'s own values');
  assert.equal(holds(seen, SECRET), false, 'a hook saw the secret');
  assert.equal(holds(seen, 'token-Qx7'), false, 'a hook saw the reply');
});

test('messages are written as JSON.stringify writes them, without toJSON', async () => {
  const cases = [
    ['text with quotes, backslash and controls', { v: 'a"b\\c\n\t\u0001\u007f' }],
    ['non-ASCII and astral text', { v: 'zoë ✓ 😀' }],
    ['lone surrogate', { v: 'x\ud800y' }],
    ['numbers', { a: 0, b: -0, c: 1.5e300, d: 1e21, e: -7 }],
    ['non-finite numbers become null', { a: NaN, b: Infinity }],
    ['undefined and functions', { a: undefined, b: () => 1, c: [undefined, () => 1], d: true, e: false, f: null }],
    ['nesting', { a: [[[]]], b: { c: { d: {} } } }],
    ['no arguments', undefined],
    ['null arguments', null],
  ];
  for (const [name, value] of cases) {
    const { context, page, settle, hostBridge } = start();
    const args = value === undefined ? undefined : vm.runInContext(`(${serialiseForRealm(value)})`, context);
    await settle(hostBridge.invoke('get_stored_token', args));
    const expected = value === undefined ? '{}' : JSON.stringify(value);
    assert.equal(page.posted[0], `{"secret":"${SECRET}","command":"get_stored_token","args":${expected}}`, name);
  }
  // A toJSON of the page's own is not called; JSON.stringify would have.
  const { context, page, settle, hostBridge } = start();
  await settle(hostBridge.invoke('get_stored_token', vm.runInContext('({ key: { toJSON() { return "k"; } } })', context)));
  assert.equal(JSON.parse(page.posted[0]).args.key.toJSON, undefined);
});

// Source text that rebuilds a test value inside the script's realm.
function serialiseForRealm(value) {
  if (value === undefined) return 'undefined';
  if (typeof value === 'function') return '() => 1';
  if (typeof value === 'number') return Object.is(value, -0) ? '-0' : String(value);
  if (typeof value === 'string') return JSON.stringify(value).replace(/\\ud800/gi, '\\ud800');
  if (value === null || typeof value === 'boolean') return String(value);
  if (Array.isArray(value)) return `[${value.map(serialiseForRealm).join(',')}]`;
  return `{${Object.entries(value).map(([k, v]) => `${JSON.stringify(k)}: ${serialiseForRealm(v)}`).join(',')}}`;
}

test('arguments that cannot be sent are refused in the page', async () => {
  const cases = [
    ['BigInt', '({ n: 1n })', 'Invalid arguments for get_stored_token: a BigInt cannot be sent'],
    ['cycle', '(() => { const a = {}; a.a = a; return a; })()', 'Invalid arguments for get_stored_token: nested deeper than 1000 levels'],
    ['throwing getter', '({ get key() { throw new Error("boom"); } })', 'Invalid arguments for get_stored_token: boom'],
  ];
  for (const [name, source, refusal] of cases) {
    const { context, page, settle, hostBridge } = start();
    const result = await settle(hostBridge.invoke('get_stored_token', vm.runInContext(source, context)));
    assert.equal(result.error, refusal, name);
    assert.deepEqual(page.posted, [], name);
  }
});

test('a refusal of the host reaches the caller as its text', async () => {
  const { page, settle, hostBridge } = start();
  page.refuse('Command nope not found');
  assert.deepEqual(await settle(hostBridge.invoke('nope', {})), { error: 'Command nope not found' });
});

test('the URL opener answers only one recent click or key press of the user', async () => {
  const OPEN = 'plugin:opener|open_url';
  const refusal = 'Not opening the url: the opener answers only a click or key press in the page';
  const cases = [
    ['no gesture', [], [false]],
    ['a click', [['click']], [true]],
    ['a key press', [['keydown']], [true]],
    ['one gesture, two calls', [['click']], [true, false]],
    ['a click made by a script', [['click', { isTrusted: false }]], [false]],
    ['a click 10 s ago', [['click'], ['wait', 10000]], [true]],
    ['a click 10.001 s ago', [['click'], ['wait', 10001]], [false]],
  ];
  for (const [name, steps, expected] of cases) {
    const { page, settle, hostBridge } = start({ reply: 'null' });
    for (const [kind, init] of steps) {
      if (kind === 'wait') page.clock.now += init;
      else page.dispatch(kind, init);
    }
    const results = [];
    for (let i = 0; i < expected.length; i++) results.push(await settle(hostBridge.invoke(OPEN, { url: 'https://example.com/' })));
    assert.deepEqual(results, expected.map((ok) => (ok ? { value: null } : { error: refusal })), name);
    assert.equal(page.posted.length, expected.filter(Boolean).length, name);
  }
});

test('a user\'s click on a new-window link still opens it through the opener', () => {
  const { page } = start({ reply: 'null' });
  const link = { href: 'https://example.com/help', target: '_blank' };
  const prevented = page.dispatch('click', { target: { closest: () => link } });
  assert.equal(prevented, true);
  assert.equal(page.posted.length, 1);
  assert.deepEqual(JSON.parse(page.posted[0]).args, { url: 'https://example.com/help' });
});
