import { useId, useState } from 'react';
import type { ChatTiming } from './useChatTiming';
import { clampManual, formatHold, MANUAL_RANGE_S, type ChatTimingMode } from './chatTiming';
import './ChatTimingChip.css';

const MODES: { mode: ChatTimingMode; label: string }[] = [
  { mode: 'auto', label: 'Auto' },
  { mode: 'off', label: 'Off' },
  { mode: 'manual', label: 'Manual' },
];

/** The panel's chip with the chat's delay behind real time; it opens the choice of how the chat is timed. */
export function ChatTimingChip({ timing }: { timing: ChatTiming }) {
  const [open, setOpen] = useState(false);
  const name = useId();
  const { choice, setChoice } = timing;
  return (
    <div className="chat-timing">
      <button
        type="button"
        className="chat-timing__chip"
        title="Chat timed to the video"
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        {formatHold(timing.holdMs)}
      </button>
      {open && (
        <div className="chat-timing__choice" role="group" aria-label="Chat timing">
          {MODES.map(({ mode, label }) => (
            <label key={mode} className="chat-timing__option">
              <input
                type="radio"
                name={name}
                checked={choice.mode === mode}
                onChange={() => setChoice({ ...choice, mode })}
              />
              {label}
            </label>
          ))}
          <label className="chat-timing__manual">
            <input
              type="number"
              aria-label="Seconds"
              min={MANUAL_RANGE_S.min}
              max={MANUAL_RANGE_S.max}
              step={MANUAL_RANGE_S.step}
              value={choice.manualS}
              onChange={(event) => setChoice({ ...choice, manualS: clampManual(event.target.valueAsNumber) })}
            />
            s
          </label>
        </div>
      )}
    </div>
  );
}
