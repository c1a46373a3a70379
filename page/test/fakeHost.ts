/** The host's commands stood in for unit tests that mock `invokeCommand`: the same stand-in as the page journeys'. */
import { createHostCommands } from '../../testing/harness/host-commands.mjs';

export const host = createHostCommands({ openUrl: () => Promise.resolve(null) });

export const resetHost = (): void => host.reset();

export const fakeInvokeCommand = (command: string, args: Record<string, unknown> = {}): Promise<unknown> =>
  host.handle(command, args);
