/** A loudspeaker crossed out: the sound is off. Drawn in the text colour. */
export function SpeakerMutedIcon({ size, className = '' }: { size: number; className?: string }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M11 5 6 9H2v6h4l5 4V5Z" fill="currentColor" />
      <path d="m23 9-6 6M17 9l6 6" />
    </svg>
  );
}
