// The link-click script against a minimal stand-in for the DOM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const source = readFileSync(new URL('../link_click_script.js', import.meta.url), 'utf8');

function install() {
  const calls = [];
  let listener = null;
  const context = {
    URL,
    Promise,
    String,
    console,
    document: { baseURI: 'http://localhost:1420/' },
    window: { addEventListener: (type, fn) => type === 'click' && (listener = fn) },
  };
  vm.createContext(context);
  vm.runInContext(source, context)((command, args) => {
    calls.push([command, JSON.parse(JSON.stringify(args))]);  // out of the script's realm
    return Promise.resolve(null);
  });
  assert.ok(listener, 'registers a click listener');
  return {
    calls,
    click(link, init = {}) {
      let prevented = false;
      const event = {
        isTrusted: true, button: 0, altKey: false, metaKey: false, ctrlKey: false, shiftKey: false, defaultPrevented: false,
        ...init,
        target: { closest: (selector) => (link && selector.includes('a[href]') ? link : null) },
        preventDefault() { prevented = true; },
      };
      listener(event);
      return prevented;
    },
  };
}

const link = (href, target = '') => ({ href, target });

test('turns qualifying clicks into the opener command', () => {
  const cases = [
    ['target _blank', link('https://example.com/a', '_blank'), {}, 'https://example.com/a'],
    ['target _BLANK', link('http://example.com/', '_BLANK'), {}, 'http://example.com/'],
    ['ctrl held', link('mailto:a@example.com'), { ctrlKey: true }, 'mailto:a@example.com'],
    ['shift held', link('tel:+15550100'), { shiftKey: true }, 'tel:+15550100'],
  ];
  for (const [name, anchor, init, url] of cases) {
    const page = install();
    assert.equal(page.click(anchor, init), true, name);
    assert.deepEqual(page.calls, [['plugin:opener|open_url', { url }]], name);
  }
});

test('leaves other clicks alone', () => {
  const blank = link('https://example.com/', '_blank');
  const cases = [
    ['same-tab link', link('https://example.com/'), {}],
    ['middle button', blank, { button: 1 }],
    ['alt held', blank, { altKey: true }],
    ['meta held', blank, { metaKey: true }],
    ['already cancelled', blank, { defaultPrevented: true }],
    ['dispatched by a script', blank, { isTrusted: false }],
    ['dispatched by a script with ctrl', link('mailto:a@example.com?attach=/etc/passwd'), { isTrusted: false, ctrlKey: true }],
    ['file scheme', link('file:///etc/passwd', '_blank'), {}],
    ['javascript scheme', link('javascript:void(0)', '_blank'), {}],
    ['not a link', null, {}],
    ['SVG link', { href: { baseVal: 'https://example.com/' }, target: '_blank' }, {}],
  ];
  for (const [name, anchor, init] of cases) {
    const page = install();
    assert.equal(page.click(anchor, init), false, name);
    assert.deepEqual(page.calls, [], name);
  }
});
