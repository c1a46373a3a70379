import { configure } from '@testing-library/react';
import { AWAIT_TIMEOUT_MS } from './waits';

configure({ asyncUtilTimeout: AWAIT_TIMEOUT_MS });
