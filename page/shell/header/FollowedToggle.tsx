interface FollowedToggleProps {
  pressed: boolean;
  onToggle: () => void;
}

/** Opens and closes the live followed channels panel; looks pressed while the panel is open. */
export function FollowedToggle({ pressed, onToggle }: FollowedToggleProps) {
  return (
    <button
      type="button"
      className="followed-toggle"
      title="Live Followed Channels"
      aria-pressed={pressed}
      onClick={onToggle}
    >
      <svg className="followed-toggle__icon" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
        <path d="M12 21.35l-1.45-1.32C5.4 15.36 2 12.28 2 8.5 2 5.42 4.42 3 7.5 3c1.74 0 3.41.81 4.5 2.09C13.09 3.81 14.76 3 16.5 3 19.58 3 22 5.42 22 8.5c0 3.78-3.4 6.86-8.55 11.54L12 21.35z" />
      </svg>
    </button>
  );
}
