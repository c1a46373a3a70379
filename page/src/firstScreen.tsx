import { renderToString } from 'react-dom/server';
import { App } from './App';

/**
 * The markup of the page's first screen (the sign-in screen while the stored sign-in is checked, without its
 * button), rendered when the page is built.
 */
export function renderFirstScreen(): string {
  return renderToString(<App />);
}
