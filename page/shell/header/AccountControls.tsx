import { useAuth } from '../auth/useAuth';
import './AccountControls.css';

/** The signed-in user's picture and name, and the sign-out button; the header bar's right end. */
export function AccountControls() {
  const { user, logout } = useAuth();
  return (
    <div className="account-controls">
      {user && (
        <>
          <img className="account-controls__avatar" src={user.profile_image_url} alt={user.display_name} />
          <span className="account-controls__name">{user.display_name}</span>
        </>
      )}
      <button type="button" className="account-controls__logout" onClick={logout}>
        Logout
      </button>
    </div>
  );
}
