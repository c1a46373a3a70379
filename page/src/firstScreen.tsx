import { renderToString } from 'react-dom/server';
import { App } from './App';

/** The markup of the page's first screen (the idle sign-in screen), rendered when the page is built. */
export function renderFirstScreen(): string {
  return renderToString(<App />);
}
