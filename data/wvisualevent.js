// Visual Event: marks every element that carries an event handler in its attributes or
// properties (onclick, onmouseover, ...) with a badge naming the events; clicking a badge
// shows the handlers' code. Run again to end it.
(function () {
    if (window.lwVisualEvent) { window.lwVisualEvent.stop(); return; }
    var layer = document.createElement('div');
    layer.style.cssText = 'position: absolute; left: 0; top: 0; z-index: 2147483646;';
    var detail = document.createElement('pre');
    detail.style.cssText = 'position: fixed; z-index: 2147483647; left: 8px; bottom: 8px;' +
        'max-width: 60%; max-height: 40%; overflow: auto; margin: 0; padding: 6px 8px;' +
        'font: 12px monospace; color: #fff; background: rgba(20,20,20,.9); display: none;';
    var names = [];
    for (var key in document.documentElement) {
        if (key.substring(0, 2) === 'on') names.push(key);
    }
    var elements = document.getElementsByTagName('*'), found = 0;
    for (var i = 0; i < elements.length; i++) {
        var element = elements[i], events = [], code = [];
        for (var j = 0; j < names.length; j++) {
            var handler = element[names[j]] || element.getAttribute(names[j]);
            if (handler) {
                events.push(names[j].substring(2));
                code.push(names[j] + ': ' + String(handler));
            }
        }
        if (!events.length) continue;
        found++;
        var r = element.getBoundingClientRect();
        var badge = document.createElement('div');
        badge.textContent = events.join(' ');
        badge.style.cssText = 'position: absolute; font: 10px/14px sans-serif; padding: 0 4px;' +
            'color: #fff; background: #8e44ad; border-radius: 2px; cursor: pointer; left: ' +
            (r.left + window.pageXOffset) + 'px; top: ' + (r.top + window.pageYOffset) + 'px;';
        badge.addEventListener('click', (function (text) {
            return function (e) {
                e.stopPropagation();
                detail.textContent = text;
                detail.style.display = 'block';
            };
        })(code.join('\n\n')));
        layer.appendChild(badge);
    }
    if (!found) {
        detail.textContent = 'Visual Event: no element of this page has an event handler ' +
            'in its attributes or properties.';
        detail.style.display = 'block';
    }
    document.body.appendChild(layer);
    document.body.appendChild(detail);
    window.lwVisualEvent = {
        stop: function () {
            if (layer.parentNode) layer.parentNode.removeChild(layer);
            if (detail.parentNode) detail.parentNode.removeChild(detail);
            window.lwVisualEvent = null;
        }
    };
})();
