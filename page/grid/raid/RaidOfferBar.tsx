import type { RaidOffer } from './useRaidFollow';
import './RaidOfferBar.css';

/** Over the top of the player: "Raiding <name> — Follow". */
export function RaidOfferBar({ offer }: { offer: RaidOffer }) {
  return (
    <div className="raid-offer" role="status" onClick={(event) => event.stopPropagation()}>
      <span className="raid-offer__text">Raiding {offer.channel.display_name} — </span>
      <button type="button" className="raid-offer__follow" onClick={offer.follow}>
        Follow
      </button>
      <button type="button" className="raid-offer__close" title="Dismiss" aria-label="Dismiss" onClick={offer.dismiss}>
        ×
      </button>
    </div>
  );
}
