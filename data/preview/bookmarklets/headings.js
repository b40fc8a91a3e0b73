// Shows the page's headings as an indented outline in a box at the top right; run again to close.
(function () {
    var id = 'lw-bookmarklet-headings';
    var old = document.getElementById(id);
    if (old) { old.parentNode.removeChild(old); return; }
    var box = document.createElement('div');
    box.id = id;
    box.style.cssText = 'position: fixed; top: 8px; right: 8px; z-index: 2147483647; max-width: 40%;' +
        'max-height: 80%; overflow: auto; font: 12px sans-serif; color: #222; background: #fff;' +
        'border: 1px solid #888; box-shadow: 0 2px 8px rgba(0,0,0,.3); padding: 6px 10px;';
    var headings = document.querySelectorAll('h1, h2, h3, h4, h5, h6');
    if (!headings.length) box.textContent = 'No headings';
    for (var i = 0; i < headings.length; i++) {
        var level = parseInt(headings[i].tagName.substring(1), 10);
        var row = document.createElement('div');
        row.style.paddingLeft = ((level - 1) * 12) + 'px';
        row.textContent = headings[i].tagName.toLowerCase() + ': ' + headings[i].textContent.trim();
        box.appendChild(row);
    }
    document.body.appendChild(box);
})();
