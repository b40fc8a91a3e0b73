// Writes each picture's alternative text beside it (red when it has none); run again to remove.
(function () {
    var marks = document.querySelectorAll('.lw-bookmarklet-alt');
    if (marks.length) {
        for (var i = 0; i < marks.length; i++) marks[i].parentNode.removeChild(marks[i]);
        return;
    }
    var images = document.images;
    for (var j = 0; j < images.length; j++) {
        var img = images[j], label = document.createElement('span');
        var alt = img.getAttribute('alt');
        label.className = 'lw-bookmarklet-alt';
        label.textContent = alt === null ? 'no alt' : (alt === '' ? 'alt=""' : 'alt: ' + alt);
        label.style.cssText = 'font: 11px sans-serif; padding: 1px 4px; margin: 0 2px; color: #fff;' +
            'background: ' + (alt === null ? '#c0392b' : '#2c3e50') + ';';
        if (img.parentNode) img.parentNode.insertBefore(label, img.nextSibling);
    }
})();
