/**
 * The report address of the content policies in test builds (POST /csp-report): every violation the engine
 * reports is kept, so journeys can assert that the page ran without one.
 */
export class CspReports {
  /** @type {object[]} */
  #reports = [];

  reset() {
    this.#reports = [];
  }

  routes() {
    return [{ method: 'POST', path: '/csp-report', handler: (ctx) => this.#record(ctx.rawBody) }];
  }

  #record(raw) {
    let report;
    try {
      report = JSON.parse(raw.toString('utf8'));
    } catch {
      return { status: 400, json: { error: 'a violation report must be JSON' } };
    }
    // The engines send {"csp-report": {...}}; keep the inner record.
    this.#reports.push(report?.['csp-report'] ?? report);
    return { status: 204 };
  }

  /** Every report so far, oldest first. */
  list() {
    return [...this.#reports];
  }
}
