// Outlines every element of the page; run again to take the outlines away.
(function () {
    var id = 'lw-bookmarklet-outline';
    var old = document.getElementById(id);
    if (old) { old.parentNode.removeChild(old); return; }
    var style = document.createElement('style');
    style.id = id;
    style.textContent = '* { outline: 1px solid rgba(255, 0, 0, 0.45) !important; }';
    (document.head || document.documentElement).appendChild(style);
})();
