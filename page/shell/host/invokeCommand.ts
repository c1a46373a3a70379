import type { HostCommandArgs, HostCommandName, HostCommandReply } from './hostCommands';

/** The object the host injects before the page's scripts run. */
export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

type BridgeGlobal = typeof globalThis & { hostBridge?: HostBridge };

/**
 * Takes the host's bridge off the global object, so that scripts loaded later into our document (the Twitch
 * player script runs here) cannot send commands to the host.
 */
function takeHostBridge(): HostBridge['invoke'] | null {
  const scope = globalThis as BridgeGlobal;
  const bridge = scope.hostBridge;
  try {
    delete scope.hostBridge;
  } catch {
    scope.hostBridge = undefined;
  }
  if (!bridge || typeof bridge.invoke !== 'function') return null;
  return bridge.invoke.bind(bridge);
}

const invoke = takeHostBridge();

/** Runs one host command; resolves with its JSON reply or rejects with the host's refusal text. */
export function invokeCommand<C extends HostCommandName>(
  command: C,
  args: HostCommandArgs<C> = {} as HostCommandArgs<C>,
  options?: unknown,
): Promise<HostCommandReply<C>> {
  if (!invoke) return Promise.reject(new Error('The host bridge is not available'));
  try {
    return invoke(command, args, options) as Promise<HostCommandReply<C>>;
  } catch (error) {
    return Promise.reject(error);
  }
}
