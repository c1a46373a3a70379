import { EMOTE_SERVICES, SERVICE_NAMES, type EmoteServiceId, useEmoteServiceSwitch } from './emoteServiceSwitches';
import { recentMessagesHost, setRecentMessagesEnabled, useRecentMessagesEnabled } from './recentMessagesSetting';
import { chatTimingSwitch, followRaidsSwitch, type StoredSwitch } from './storedSwitch';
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

function Switch({ setting, label }: { setting: StoredSwitch; label: string }) {
  const [on, setOn] = setting.use();
  return (
    <label className="settings-view__switch">
      <span>{label}</span>
      <input type="checkbox" role="switch" checked={on} onChange={(event) => setOn(event.target.checked)} />
    </label>
  );
}

function RecentMessagesSwitch() {
  const on = useRecentMessagesEnabled();
  return (
    <>
      <label className="settings-view__switch">
        <span>Show recent messages when a chat opens</span>
        <input type="checkbox" role="switch" checked={on} onChange={(event) => setRecentMessagesEnabled(event.target.checked)} />
      </label>
      <p className="settings-view__note">
        {`Each chat that opens sends its channel's name to ${recentMessagesHost()}, a public service outside Twitch, which answers with the channel's last messages.`}
      </p>
    </>
  );
}

/** The page's settings, each applied to every tile and every chat at once. */
export function SettingsView() {
  return (
    <div className="settings-view" role="dialog" aria-label="Settings">
      <section role="group" aria-label="Streams">
        <h2 className="settings-view__title">Streams</h2>
        <Switch setting={chatTimingSwitch} label="Time chat to the video" />
        <Switch setting={followRaidsSwitch} label="Follow raids by themselves" />
      </section>
      <section role="group" aria-label="Emote services">
        <h2 className="settings-view__title">Emote services</h2>
        {EMOTE_SERVICES.map((service) => (
          <ServiceSwitch key={service} service={service} />
        ))}
      </section>
      <section role="group" aria-label="Chat">
        <h2 className="settings-view__title">Chat</h2>
        <RecentMessagesSwitch />
      </section>
    </div>
  );
}
