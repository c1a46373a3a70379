/** A turning ring in the text colour. */
export function Spinner({ className = '' }: { className?: string }) {
  return (
    <svg className={`spinner ${className}`.trim()} viewBox="0 0 24 24" fill="none" aria-hidden="true">
      <circle cx="12" cy="12" r="10" stroke="currentColor" strokeWidth="4" opacity="0.25" />
      <path d="M12 12V2a10 10 0 0 1 10 10z" fill="currentColor" opacity="0.75" />
    </svg>
  );
}
