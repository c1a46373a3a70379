/** Reading the services' JSON without trusting it: anything of the wrong kind reads as absent. */
export type JsonObject = Record<string, unknown>;

export const asObject = (value: unknown): JsonObject | undefined =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as JsonObject) : undefined;

export const asList = (value: unknown): readonly unknown[] => (Array.isArray(value) ? value : []);

export const asObjects = (value: unknown): JsonObject[] =>
  asList(value).flatMap((entry) => {
    const object = asObject(entry);
    return object ? [object] : [];
  });
