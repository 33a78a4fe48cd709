// The page's Notification, forwarding to the host's notification service: the web view's
// own has no notification centre to talk to here.
(() => {
  const { invoke } = window.__RITMORA__;
  let permission = 'default';

  const wordForQuery = (granted) => (granted === true ? 'granted' : granted === false ? 'denied' : 'default');

  class Notification {
    constructor(title, options) {
      // Like the web's own, null or no options mean none; the constructor's title always wins.
      const sent = options !== null && typeof options === 'object' ? options : {};
      sent.title = title;
      invoke('notificationShow', { options: sent }).catch(() => {});
    }

    static get permission() {
      return permission;
    }

    static set permission(_word) {
      throw new TypeError('Readonly property');
    }

    static async requestPermission() {
      const answer = await invoke('notificationPermissionRequest', {});
      permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
      return answer;
    }
  }

  window.Notification = Notification;
  invoke('notificationPermissionQuery', {}).then(
    (granted) => {
      permission = wordForQuery(granted);
    },
    () => {},
  );
})();
