/** Twitch's speech-bubble glyph, drawn in the text colour. */
export function TwitchGlyph({ className = '' }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">
      <path d="M4.3 2 3 5.4V20h5v2.7h2.7L13.4 20h4L23 14.4V2H4.3Zm16.8 11.5-3.3 3.3h-5l-2.7 2.7v-2.7H5.8V3.9h15.3v9.6Z" />
      <path d="M15.4 7h1.9v5.7h-1.9V7Zm-5 0h1.9v5.7h-1.9V7Z" />
    </svg>
  );
}
