import { EMOTE_SERVICES, SERVICE_NAMES, type EmoteServiceId, useEmoteServiceSwitch } from './emoteServiceSwitches';
import './SettingsView.css';

function ServiceSwitch({ service }: { service: EmoteServiceId }) {
  const [on, setOn] = useEmoteServiceSwitch(service);
  return (
    <label className="settings-view__switch">
      <span>{SERVICE_NAMES[service]}</span>
      <input type="checkbox" role="switch" checked={on} onChange={(event) => setOn(event.target.checked)} />
    </label>
  );
}

/** The page's settings: for now one switch per emote service, each applied to every chat at once. */
export function SettingsView() {
  return (
    <div className="settings-view" role="dialog" aria-label="Settings">
      <h2 className="settings-view__title">Emote services</h2>
      {EMOTE_SERVICES.map((service) => (
        <ServiceSwitch key={service} service={service} />
      ))}
    </div>
  );
}
