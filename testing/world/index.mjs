// What every end-to-end file and bench starts from: the world, its fixtures and the one way to wait for a condition.
export { PORTS, startWorld, useWorld } from './world.mjs';
export { LIVELY, NINE_NAMES, TWENTY_NAMES, VIEWER, channelsNamed, liveStreams, seedWith } from './fixtures.mjs';
export { until } from '../harness/until.mjs';
