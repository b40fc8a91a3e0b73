// The page script of the preview's cursor synchronisation. The document window runs this file
// in the page with one call line after it:
//   hideAll2()                     takes away the marking of an earlier call
//   xRayInit(mode)                 makes the page report clicks, marks nothing
//   xRayElementByXPath(x, mode)    marks the element the XPath expression selects
//   xRayElementBySourceIdx(i, mode) marks the i-th element of the document
//   syncMarkdownToElement(line, explicit) marks the element of a Markdown source line
// A click reports "LW Sync:K:tag" (the K-th element of that name in document order, from 1),
// or on a Markdown page "MD Sync:N:tag" (N: the data-source-line of the clicked block).

function hideAll2() {
    var mark = document.getElementById('lw-xray-mark');
    if (mark && mark.parentNode) mark.parentNode.removeChild(mark);
}

function lwXRaySend(message) {
    if (window.chrome && window.chrome.webview && window.chrome.webview.postMessage)
        window.chrome.webview.postMessage(message);
    else
        console.log(message);
}

function lwXRayInView(element) {
    var r = element.getBoundingClientRect();
    var h = window.innerHeight || document.documentElement.clientHeight;
    return r.bottom > 0 && r.top < h;
}

function lwXRayMark(element) {
    hideAll2();
    if (!element || !element.getBoundingClientRect) return;
    var r = element.getBoundingClientRect();
    var mark = document.createElement('div');
    mark.id = 'lw-xray-mark';
    mark.style.cssText = 'position: absolute; z-index: 2147483647; pointer-events: none;' +
        'box-sizing: border-box; border: 2px solid #1e7ae0; background: rgba(30,122,224,0.12);' +
        'left: ' + (r.left + window.pageXOffset - 2) + 'px; top: ' + (r.top + window.pageYOffset - 2) +
        'px; width: ' + (r.width + 4) + 'px; height: ' + (r.height + 4) + 'px;';
    var label = document.createElement('div');
    label.style.cssText = 'position: absolute; left: -2px; top: -18px; font: 11px/16px sans-serif;' +
        'padding: 0 4px; color: #fff; background: #1e7ae0; white-space: nowrap;';
    label.textContent = element.tagName.toLowerCase() + (element.id ? '#' + element.id : '');
    mark.appendChild(label);
    (document.body || document.documentElement).appendChild(mark);
    if (!lwXRayInView(element)) element.scrollIntoView({block: 'center'});
}

function lwXRayClick(event) {
    var element = event.target;
    if (!element || element.nodeType !== 1) return;
    if (document.body && document.body.classList.contains('lw-markdown-preview')) {
        var block = element.closest ? element.closest('[data-source-line]') : null;
        if (block)
            lwXRaySend('MD Sync:' + block.getAttribute('data-source-line') + ':' +
                       block.tagName.toLowerCase());
        return;
    }
    var name = element.tagName.toLowerCase();
    var all = document.getElementsByTagName(element.tagName);
    for (var i = 0; i < all.length; i++) {
        if (all[i] === element) {
            lwXRaySend('LW Sync:' + (i + 1) + ':' + name);
            return;
        }
    }
}

function xRayInit(mode) {
    if (window.lwXRayClicks) return;
    window.lwXRayClicks = true;
    document.addEventListener('click', lwXRayClick, true);
}

function xRayElementByXPath(xpath, mode) {
    xRayInit(mode);
    var found = null;
    try {
        found = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE,
                                  null).singleNodeValue;
    } catch (e) {
        found = null;
    }
    if (found) lwXRayMark(found);
}

function xRayElementBySourceIdx(index, mode) {
    xRayInit(mode);
    var element = document.getElementsByTagName('*')[index];
    if (element) lwXRayMark(element);
}

function syncMarkdownToElement(line, explicit) {
    var old = document.querySelectorAll('.lw-markdown-highlight');
    for (var i = 0; i < old.length; i++) old[i].classList.remove('lw-markdown-highlight');
    var element = document.querySelector('[data-source-line="' + line + '"]');
    if (!element) {
        var all = document.querySelectorAll('[data-source-line]'), best = 0;
        for (var j = 0; j < all.length; j++) {
            var n = parseInt(all[j].getAttribute('data-source-line'), 10);
            if (n <= line && n > best) { best = n; element = all[j]; }
        }
    }
    if (!element) return;
    element.classList.add('lw-markdown-highlight');
    // Asked for (a click, a refresh): the element to the middle; a caret move: only into view.
    if (explicit) element.scrollIntoView({block: 'center'});
    else if (!lwXRayInView(element)) element.scrollIntoView({block: 'nearest'});
}
