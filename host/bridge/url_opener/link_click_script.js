(function (invoke) {
  // Links that would open a new browsing context go to the system browser, and only on the
  // user's own click: any script in the document (an embed's) can dispatch a click event.
  window.addEventListener('click', function (event) {
    if (!event.isTrusted) return;
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (String(link.target).toLowerCase() !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    Promise.resolve(invoke('plugin:opener|open_url', { url: url.href })).catch(function (error) {
      console.error(error);
    });
  });
})
