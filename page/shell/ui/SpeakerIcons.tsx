import type { ReactNode } from 'react';

interface SpeakerIconProps {
  size: number;
  className?: string;
}

/** A loudspeaker drawn in the text colour, with what comes out of it. */
function Speaker({ size, className = '', children }: SpeakerIconProps & { children: ReactNode }) {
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
      {children}
    </svg>
  );
}

/** A loudspeaker crossed out: the sound is off. */
export function SpeakerMutedIcon(props: SpeakerIconProps) {
  return (
    <Speaker {...props}>
      <path d="m23 9-6 6M17 9l6 6" />
    </Speaker>
  );
}

/** A loudspeaker with sound waves: the sound is on. */
export function SpeakerIcon(props: SpeakerIconProps) {
  return (
    <Speaker {...props}>
      <path d="M15.5 8.5a5 5 0 0 1 0 7M19 5a10 10 0 0 1 0 14" />
    </Speaker>
  );
}
