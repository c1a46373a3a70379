import { vi } from 'vitest';

export interface LogLine {
  level: 'log' | 'warn' | 'error';
  args: unknown[];
}

/** Captures console.log, warn and error for one test; `text` renders every argument, errors included. */
export function captureConsole() {
  const lines: LogLine[] = [];
  for (const level of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => {
      lines.push({ level, args });
    });
  }
  const render = (value: unknown): string => {
    if (value instanceof Error) return `${value.name}: ${value.message} ${render(value.cause)}`;
    if (typeof value === 'string') return value;
    return JSON.stringify(value) ?? String(value);
  };
  return {
    lines,
    /** The first argument of each line, with its level. */
    heads: () => lines.map((line) => `${line.level}: ${String(line.args[0])}`),
    text: () => lines.map((line) => line.args.map(render).join(' ')).join('\n'),
  };
}
