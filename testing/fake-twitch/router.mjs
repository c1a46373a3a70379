import { helixError } from './http-io.mjs';

/**
 * @typedef {{method: string, path: string | RegExp, handler: (ctx: object) => import('./http-io.mjs').Reply | Promise<import('./http-io.mjs').Reply>}} Route
 */

/** Exact paths, or RegExps whose groups become ctx.params. */
export class Router {
  /** @param {Route[]} routes */
  constructor(routes) {
    this.routes = routes;
  }

  dispatch(ctx) {
    for (const route of this.routes) {
      if (route.method !== ctx.method) continue;
      if (typeof route.path === 'string') {
        if (route.path === ctx.path) return route.handler({ ...ctx, params: [] });
        continue;
      }
      const match = route.path.exec(ctx.path);
      if (match) return route.handler({ ...ctx, params: match.slice(1) });
    }
    throw helixError(404, `No route for ${ctx.method} ${ctx.path}`);
  }
}
