import { describe, expect, it } from 'vitest';
import { LAYOUT_ORDER, LAYOUT_PRESETS, fittingLayout, nextLayout } from './layouts';
import type { LayoutKey } from './layouts';
import type { StreamAction, StreamRefusal, StreamState } from './streamReducer';
import { EMPTY_STREAM_STATE, reduceStreams, streamPosition } from './streamReducer';
import type { ChannelInfo } from './streamTypes';

const channel = (name: string): ChannelInfo => ({
  id: `channel-${name}`,
  broadcaster_login: name.toLowerCase(),
  display_name: name,
  thumbnail_url: '',
  is_live: true,
  game_name: '',
  title: '',
});

// Entries are named by their id; an add of "A" shows channel A unless another channel is given.
type Step =
  | ['add', string, string?]
  | ['remove', string]
  | ['active', string]
  | ['swap', string, string]
  | ['layout', LayoutKey];

function toAction(step: Step): StreamAction {
  switch (step[0]) {
    case 'add':
      return { type: 'add', id: step[1], channel: channel(step[2] ?? step[1]) };
    case 'remove':
      return { type: 'remove', id: step[1] };
    case 'active':
      return { type: 'setActive', id: step[1] };
    case 'swap':
      return { type: 'swap', idA: step[1], idB: step[2] };
    case 'layout':
      return { type: 'setLayout', layout: step[1] };
  }
}

/** Applies the steps from an empty grid; refused steps leave the state as it was. */
function run(steps: Step[]) {
  let state: StreamState = EMPTY_STREAM_STATE;
  const refusals: StreamRefusal[] = [];
  for (const step of steps) {
    const outcome = reduceStreams(state, toAction(step));
    if (outcome.refusal) refusals.push(outcome.refusal);
    else state = outcome.state;
  }
  return { state, refusals };
}

/** Entry ids in screen order. */
const onScreen = (state: StreamState) =>
  state.streams
    .map((entry) => entry.id)
    .sort((a, b) => state.streamOrder[a] - state.streamOrder[b])
    .join(' ');

function expectInvariants(state: StreamState) {
  const ids = state.streams.map((entry) => entry.id);
  expect(Object.keys(state.streamOrder).sort()).toEqual([...ids].sort());
  expect(Object.values(state.streamOrder).sort((a, b) => a - b)).toEqual(ids.map((_, i) => i));
  expect(new Set(state.streams.map((entry) => entry.channel.id)).size).toBe(ids.length);
  expect(state.activeStreamId === null).toBe(ids.length === 0);
  for (const entry of state.streams) expect(entry.isActive).toBe(entry.id === state.activeStreamId);
  expect(ids.length).toBeLessThanOrEqual(LAYOUT_PRESETS[state.layout].maxStreams);
}

const NINE: Step[] = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'].map((id) => ['add', id]);
const FOUR: Step[] = NINE.slice(0, 4);

interface Case {
  name: string;
  steps: Step[];
  layout: LayoutKey;
  screen: string;
  active: string | null;
  refusals?: StreamRefusal[];
  /** Addition order, when it is not the screen order. */
  added?: string;
}

const cases: Case[] = [
  { name: 'first add is active', steps: [['add', 'A']], layout: '1', screen: 'A', active: 'A' },
  { name: 'second add grows "1" to "1x2" at position 1', steps: FOUR.slice(0, 2), layout: '1x2', screen: 'A B', active: 'A' },
  { name: 'third add grows to "2x2"', steps: FOUR.slice(0, 3), layout: '2x2', screen: 'A B C', active: 'A' },
  { name: 'fifth add grows to "2x3"', steps: NINE.slice(0, 5), layout: '2x3', screen: 'A B C D E', active: 'A' },
  { name: 'seventh add grows to "3x3"', steps: NINE.slice(0, 7), layout: '3x3', screen: 'A B C D E F G', active: 'A' },
  {
    name: 'tenth add is refused',
    steps: [...NINE, ['add', 'J']],
    layout: '3x3',
    screen: 'A B C D E F G H I',
    active: 'A',
    refusals: ['Maximum streams reached'],
  },
  {
    name: 'a full grid reports the limit before a duplicate',
    steps: [...NINE, ['add', 'J', 'A']],
    layout: '3x3',
    screen: 'A B C D E F G H I',
    active: 'A',
    refusals: ['Maximum streams reached'],
  },
  {
    name: 'a channel already in the grid is refused and does not grow the layout',
    steps: [['add', 'A'], ['add', 'A2', 'A']],
    layout: '1',
    screen: 'A',
    active: 'A',
    refusals: ['Channel already in grid'],
  },
  {
    name: 'removal closes the gap at the end',
    steps: [...FOUR, ['remove', 'B']],
    layout: '2x2',
    screen: 'A C D',
    active: 'A',
  },
  {
    name: 'removal after a swap keeps the screen order of the rest',
    steps: [...FOUR, ['swap', 'A', 'D'], ['remove', 'B']],
    layout: '2x2',
    screen: 'D C A',
    active: 'A',
    added: 'A C D',
  },
  {
    name: 'removing the active entry makes the earliest added one active, not the first on screen',
    steps: [...FOUR.slice(0, 3), ['swap', 'A', 'C'], ['remove', 'A']],
    layout: '1x2',
    screen: 'C B',
    active: 'B',
    added: 'B C',
  },
  {
    name: 'removing a non-active entry keeps the active one',
    steps: [...FOUR.slice(0, 3), ['active', 'C'], ['remove', 'A']],
    layout: '1x2',
    screen: 'B C',
    active: 'C',
  },
  { name: 'removing the only entry empties the grid', steps: [['add', 'A'], ['remove', 'A']], layout: '1', screen: '', active: null },
  {
    name: 'an add into the emptied grid is active again',
    steps: [['add', 'A'], ['remove', 'A'], ['add', 'B']],
    layout: '1',
    screen: 'B',
    active: 'B',
  },
  {
    name: 'a channel removed can be added again',
    steps: [['add', 'A'], ['add', 'B'], ['remove', 'A'], ['add', 'A2', 'A']],
    layout: '1x2',
    screen: 'B A2',
    active: 'B',
  },
  { name: 'one of five removed gives "2x2"', steps: [...NINE.slice(0, 5), ['remove', 'C']], layout: '2x2', screen: 'A B D E', active: 'A' },
  {
    name: 'the layout shrinks several steps at once',
    steps: [...NINE.slice(0, 5), ['remove', 'C'], ['remove', 'D'], ['remove', 'E']],
    layout: '1x2',
    screen: 'A B',
    active: 'A',
  },
  { name: 'swapping an entry with itself changes nothing', steps: [...FOUR, ['swap', 'B', 'B']], layout: '2x2', screen: 'A B C D', active: 'A' },
  { name: 'swapping with an unknown id changes nothing', steps: [...FOUR, ['swap', 'B', 'Z']], layout: '2x2', screen: 'A B C D', active: 'A' },
  {
    name: 'an id that only the prototype knows is unknown',
    steps: [...FOUR, ['swap', 'constructor', 'A'], ['remove', 'toString']],
    layout: '2x2',
    screen: 'A B C D',
    active: 'A',
  },
  {
    name: 'a swap exchanges two positions only',
    steps: [...FOUR, ['swap', 'A', 'C']],
    layout: '2x2',
    screen: 'C B A D',
    active: 'A',
    added: 'A B C D',
  },
  {
    name: 'after swaps a new entry takes the cell after the last tile',
    steps: [...FOUR.slice(0, 3), ['swap', 'A', 'C'], ['swap', 'B', 'A'], ['add', 'D']],
    layout: '2x2',
    screen: 'C A B D',
    active: 'A',
    added: 'A B C D',
  },
  { name: 'activating an unknown id changes nothing', steps: [...FOUR, ['active', 'Z']], layout: '2x2', screen: 'A B C D', active: 'A' },
  {
    name: 'setLayout "1" keeps the earliest added entry and makes it active',
    steps: [...FOUR.slice(0, 3), ['swap', 'A', 'C'], ['active', 'C'], ['layout', '1']],
    layout: '1',
    screen: 'A',
    active: 'A',
  },
  {
    name: 'an add after setLayout "1" grows to "1x2"',
    steps: [...FOUR.slice(0, 3), ['layout', '1'], ['add', 'D']],
    layout: '1x2',
    screen: 'A D',
    active: 'A',
  },
  {
    name: 'setLayout renumbers the kept entries in their former screen order',
    steps: [...FOUR.slice(0, 3), ['swap', 'A', 'C'], ['active', 'B'], ['layout', '1x2']],
    layout: '1x2',
    screen: 'B A',
    active: 'B',
    added: 'A B',
  },
  {
    name: 'a larger layout keeps every entry and the next add does not grow it',
    steps: [...FOUR.slice(0, 2), ['layout', '3x3'], ['add', 'C']],
    layout: '3x3',
    screen: 'A B C',
    active: 'A',
  },
  {
    name: 'a removal after setLayout returns to the fitting layout',
    steps: [...FOUR.slice(0, 3), ['layout', '3x3'], ['remove', 'C']],
    layout: '1x2',
    screen: 'A B',
    active: 'A',
  },
];

describe('streamReducer', () => {
  it.each(cases)('$name', ({ steps, layout, screen, active, refusals = [], added }) => {
    const { state, refusals: seen } = run(steps);
    expect(seen).toEqual(refusals);
    expect(state.layout).toBe(layout);
    expect(onScreen(state)).toBe(screen);
    expect(state.activeStreamId).toBe(active);
    expect(state.streams.map((entry) => entry.id).join(' ')).toBe(added ?? screen);
    expectInvariants(state);
  });

  it('adds one by one through the five layouts, growing only when full', () => {
    const layouts = NINE.map((_, n) => run(NINE.slice(0, n + 1)).state.layout);
    expect(layouts).toEqual(['1', '1x2', '2x2', '2x2', '2x3', '2x3', '3x3', '3x3', '3x3']);
    expect(layouts.map((layout, n) => fittingLayout(n + 1) === layout)).not.toContain(false);
  });

  it('leaves the state object itself alone on a refusal or a no-op', () => {
    const { state } = run(FOUR);
    expect(reduceStreams(state, toAction(['swap', 'A', 'A'])).state).toBe(state);
    expect(reduceStreams(state, toAction(['add', 'X', 'A'])).state).toBeUndefined();
    expect(reduceStreams(state, toAction(['remove', 'Z'])).state).toBe(state);
  });

  it.each([
    { name: 'into an empty grid, growing the layout once for all', start: [], many: ['A', 'B', 'C'], screen: 'A B C', refused: [] },
    {
      name: 'room for two of four: the rest refused for room, in order',
      start: NINE.slice(0, 7),
      many: ['X', 'Y', 'Z', 'W'],
      screen: 'A B C D E F G X Y',
      refused: ['Z Maximum streams reached', 'W Maximum streams reached'],
    },
    {
      name: 'channels already in the grid or twice in the list take no room',
      start: NINE.slice(0, 7),
      many: ['X', 'A', 'X', 'Y', 'Z'],
      screen: 'A B C D E F G X Y',
      refused: ['A Channel already in grid', 'X Channel already in grid', 'Z Maximum streams reached'],
    },
  ] satisfies { name: string; start: Step[]; many: string[]; screen: string; refused: string[] }[])(
    'adds many $name',
    ({ start, many, screen, refused }) => {
      const before = run(start).state;
      const outcome = reduceStreams(before, {
        type: 'addMany',
        entries: many.map((name, n) => ({ id: `${name}${n}`, channel: channel(name) })),
      });
      if (!outcome.state) throw new Error('addMany always yields a state');
      expect(onScreen(outcome.state).replace(/\d/g, '')).toBe(screen);
      expect(outcome.refused?.map((r) => `${r.channel.display_name} ${r.refusal}`)).toEqual(refused);
      expect(outcome.state.layout).toBe(fittingLayout(outcome.state.streams.length));
      expectInvariants(outcome.state);
    },
  );

  it('answers 0 for the position of an id it does not hold', () => {
    const { state } = run([...FOUR, ['swap', 'A', 'D']]);
    expect(['A', 'B', 'C', 'D', 'Z', 'constructor'].map((id) => streamPosition(state, id))).toEqual([3, 1, 2, 0, 0, 0]);
  });
});

describe('layouts', () => {
  it.each([
    [0, '1'], [1, '1'], [2, '1x2'], [3, '2x2'], [4, '2x2'], [5, '2x3'], [6, '2x3'], [7, '3x3'], [9, '3x3'], [12, '3x3'],
  ] as const)('fittingLayout(%i) is %s', (count, layout) => {
    expect(fittingLayout(count)).toBe(layout);
  });

  it('walks the layouts smallest to largest, with columns × rows cells', () => {
    expect(LAYOUT_ORDER.map((key) => nextLayout(key))).toEqual(['1x2', '2x2', '2x3', '3x3', undefined]);
    expect(nextLayout('4x4' as LayoutKey)).toBeUndefined();
    for (const key of LAYOUT_ORDER) {
      const { layout, columns, rows, maxStreams } = LAYOUT_PRESETS[key];
      expect([layout, columns * rows]).toEqual([key, maxStreams]);
    }
  });
});

describe('streamReducer: a tile that follows a raid', () => {
  const replace = (state: StreamState, id: string, name: string) =>
    reduceStreams(state, { type: 'replaceChannel', id, channel: channel(name) });
  // A B C D on screen as D B C A, C active.
  const start = run([...FOUR, ['swap', 'A', 'D'], ['active', 'C']]).state;

  it.each([
    ['the active tile', 'C', 'C'],
    ['a tile in a swapped place', 'A', 'C'],
  ])('swaps the channel of %s in place: same id, place and sound', (_, id, active) => {
    const outcome = replace(start, id, 'Raided');
    expect(outcome.refusal).toBeUndefined();
    const state = outcome.state!;
    expectInvariants(state);
    expect(onScreen(state)).toBe(onScreen(start));
    expect(state.activeStreamId).toBe(active);
    expect(state.layout).toBe(start.layout);
    expect(state.streams.map((entry) => [entry.id, entry.channel.display_name])).toEqual(
      start.streams.map((entry) => [entry.id, entry.id === id ? 'Raided' : entry.channel.display_name]),
    );
  });

  it('refuses a channel already in the grid, and ignores a tile that is gone', () => {
    expect(replace(start, 'A', 'B').refusal).toBe('Channel already in grid');
    expect(replace(start, 'Z', 'Raided').state).toBe(start);
  });
});
