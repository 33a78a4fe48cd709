// The page's Notification, forwarding to the host's notification service: the web view's
// own has no notification centre to talk to here.
(() => {
  const { invoke } = window.__RITMORA__;
  let permission = 'default';

  const wordForQuery = (granted) => (granted === true ? 'granted' : granted === false ? 'denied' : 'default');

  class Notification {
    constructor(title, options = {}) {
      options.title = title;
      invoke('notificationShow', { options }).catch(() => {});
    }

    static get permission() {
      return permission;
    }

    static set permission(_word) {
      throw new TypeError('Readonly property');
    }

    static async requestPermission() {
      const answer = await invoke('notificationPermissionRequest');
      permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
      return answer;
    }
  }

  window.Notification = Notification;
  invoke('notificationPermissionQuery').then(
    (granted) => {
      permission = wordForQuery(granted);
    },
    () => {},
  );
})();
