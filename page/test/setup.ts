import { configure } from '@testing-library/react';

// The unit tests run beside the whole suite (browsers, the host, builds) on one machine: give awaited conditions
// room to come true under that load instead of failing on a slow import or render.
configure({ asyncUtilTimeout: 10_000 });
