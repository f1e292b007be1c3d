// The staff console: sign-in, presence, the contact list, incoming rings, calls in tabs
// with templates and transfer, and recorded messages, over one web-chat session.
'use strict';

const consoleSettings = {
  base: '/chat',            // this site's web-chat endpoint
  typingIdleMs: 4000,       // typing counts as stopped after this long without a key
};

(() => {
  const {Link, login, quote, oneLine, parseLine, parseMessage, parseTyping, isTyping, clockText, fields} = NaloChat;
  const $ = (id) => document.getElementById(id);
  const lower = (text) => (text || '').toLowerCase();

  let link = null;
  let me = '';
  let signingOut = false;

  const contacts = new Map();   // lower-case id -> {id, suffix, name, count, code, text}
  let contactOrder = [];        // lower-case ids in list order
  let listing = null;           // the "#ls" lines of the list being received
  const rings = new Map();      // call id -> ring
  const calls = new Map();      // call id -> call tab
  let activeCall = 0;
  let answering = 0;            // the call of the last "ata"/"ataex" until it connects
  let transfer = null;          // {from, to} while a transfer is asked for or rings
  let targets = null;           // the "#sl" lines being received
  let records = null;           // the "#rec" lines being received

  // ---- small view helpers -----------------------------------------------------------

  function element(tag, className, text) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (text !== undefined) made.textContent = text;
    return made;
  }

  function setLinkState(text) {
    $('link-state').textContent = text;
    $('link-state').hidden = text === '';
  }

  // ---- contacts and presence ----------------------------------------------------------

  function presenceClass(code) {
    if (code === 0) return 'off';
    if (code === 1) return 'on';
    if (code === 9) return 'refused';
    return 'busy';
  }

  function presenceLabel(entry) {
    const label = {0: 'オフライン', 1: 'オンライン', 2: '離席中', 3: '対応中', 9: '受信拒否'}[entry.code];
    return label || '状態 ' + entry.code;
  }

  function renderContacts() {
    const list = $('contacts');
    list.replaceChildren();
    for (const key of contactOrder) {
      const entry = contacts.get(key);
      if (!entry || lower(entry.id) === lower(me)) continue;
      const item = element('li', 'contact ' + presenceClass(entry.code));
      item.dataset.id = entry.id + entry.suffix;
      const dot = element('span', 'dot');
      dot.title = presenceLabel(entry);
      const name = element('span', 'name', entry.name || entry.id);
      const id = element('span', 'id', entry.id + entry.suffix + (entry.suffix === '@' ? ' (' + entry.count + ')' : ''));
      const text = element('span', 'state-text', entry.text || presenceLabel(entry));
      item.append(dot, name, id, text);
      list.append(item);
    }
  }

  function onListLine(f) {
    if (!listing) listing = [];
    const full = f[1] || '';
    if (full === '') {
      contacts.clear();
      contactOrder = [];
      for (const entry of listing) {
        contacts.set(lower(entry.id + entry.suffix), entry);
        contactOrder.push(lower(entry.id + entry.suffix));
      }
      listing = null;
      const own = contacts.get(lower(me));
      if (own) showOwnPresence(own.code, own.text);
      renderContacts();
      return;
    }
    const suffix = /[\/@]$/.test(full) ? full.slice(-1) : '';
    listing.push({id: suffix ? full.slice(0, -1) : full, suffix, name: f[2] || '', count: Number(f[3]) || 0,
                  code: Number(f[9]) || 0, text: f[10] || ''});
  }

  function onState(f) {
    const id = f[0] || '';
    const key = contacts.has(lower(id)) ? lower(id) : '';
    if (lower(id) === lower(me)) showOwnPresence(Number(f[2]) || 0, f[3] || '');
    if (!key) return;
    const entry = contacts.get(key);
    entry.count = Number(f[1]) || 0;
    entry.code = Number(f[2]) || 0;
    entry.text = f[3] || '';
    renderContacts();
  }

  function showOwnPresence(code, text) {
    const select = $('presence-code');
    if (![...select.options].some((option) => Number(option.value) === code)) {
      select.append(new Option('状態 ' + code, String(code)));
    }
    select.value = String(code);
    $('presence-text').value = text;
  }

  // ---- rings --------------------------------------------------------------------------

  function renderRings() {
    const list = $('rings');
    list.replaceChildren();
    for (const ring of rings.values()) {
      const item = element('li', 'ring');
      const who = element('div', 'ring-who', ring.name);
      const what = element('div', 'ring-what',
                           (ring.transfer ? '転送: ' + ring.customer + ' さん ・ ' : '') +
                           (ring.target ? ring.target + ' ・ ' : '') + (ring.subject || '用件なし'));
      const answer = element('button', 'primary answer', '応答');
      answer.type = 'button';
      answer.addEventListener('click', () => answerRing(ring.call));
      const decline = element('button', 'decline', '拒否');
      decline.type = 'button';
      decline.addEventListener('click', () => declineRing(ring.call));
      const buttons = element('div', 'ring-buttons');
      buttons.append(answer, decline);
      item.append(who, what, buttons);
      list.append(item);
    }
    $('no-rings').hidden = rings.size > 0;
    document.title = (rings.size ? '(' + rings.size + ') ' : '') + 'スタッフコンソール - NALO Talk';
  }

  // "#ring call,caller,via,flag,name,target,subject" and "#ringex" with the customer's
  // via-group (or id) and name after them.
  function onRing(f, isTransfer) {
    const call = Number(f[0]);
    rings.set(call, {call, caller: f[1] || '', name: f[4] || f[1] || '', target: f[5] || '', subject: f[6] || '',
                     transfer: isTransfer, customer: isTransfer ? (f[8] || f[7] || '') : ''});
    renderRings();
  }

  function answerRing(call) {
    const ring = rings.get(call);
    if (!ring) return;
    answering = call;
    link.send((ring.transfer ? 'ataex ' : 'ata ') + call);
  }

  function declineRing(call) {
    if (!rings.has(call)) return;
    rings.delete(call);
    renderRings();
    link.send('ath ' + call);
  }

  // ---- call tabs ----------------------------------------------------------------------

  function openCall(id, title) {
    let call = calls.get(id);
    if (call) return call;
    const panel = $('call-panel').content.firstElementChild.cloneNode(true);
    panel.id = 'call-' + id;
    const tab = element('button', 'tab');
    tab.type = 'button';
    tab.setAttribute('role', 'tab');
    tab.id = 'tab-' + id;
    tab.setAttribute('aria-controls', panel.id);
    panel.setAttribute('aria-labelledby', tab.id);
    call = {id, title, tab, panel, names: new Map(), shown: new Set(), ended: false, templates: null,
            typingSent: false, typingTimer: 0, shownTypingTimer: 0, via: ''};
    calls.set(id, call);
    tab.addEventListener('click', () => showCall(id));
    tab.addEventListener('keydown', (event) => moveBetweenTabs(event, id));
    panel.querySelector('.templates-button').addEventListener('click', () => askTemplates(call));
    panel.querySelector('.transfer-button').addEventListener('click', () => askTransfer(call));
    panel.querySelector('.hang-up-button').addEventListener('click', () => hangUp(call));
    const form = panel.querySelector('.composer');
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      sendMessage(call);
    });
    form.elements.text.addEventListener('input', () => noteTyping(call));
    $('tabs').append(tab);
    $('panels').append(panel);
    setCallTitle(call, title);
    showCall(id);
    return call;
  }

  function setCallTitle(call, title) {
    call.title = title;
    call.tab.replaceChildren(element('span', 'tab-title', title), element('span', 'unread'));
    if (call.ended) {
      const close = element('span', 'close', '×');
      close.title = 'タブを閉じる';
      close.addEventListener('click', (event) => {
        event.stopPropagation();
        closeCall(call.id);
      });
      call.tab.append(close);
    }
    call.panel.querySelector('.call-title').textContent = title;
  }

  function showCall(id) {
    activeCall = id;
    $('records').hidden = true;
    for (const call of calls.values()) {
      const shown = call.id === id;
      call.panel.hidden = !shown;
      call.tab.setAttribute('aria-selected', String(shown));
      call.tab.tabIndex = shown ? 0 : -1;
      if (shown) call.tab.classList.remove('has-unread');
    }
    $('idle').hidden = calls.size > 0;
    const call = calls.get(id);
    if (call && !call.ended) call.panel.querySelector('.composer').elements.text.focus();
  }

  function moveBetweenTabs(event, id) {
    if (event.key !== 'ArrowRight' && event.key !== 'ArrowLeft') return;
    const ids = [...calls.keys()];
    const at = ids.indexOf(id) + (event.key === 'ArrowRight' ? 1 : -1);
    const next = ids[(at + ids.length) % ids.length];
    showCall(next);
    calls.get(next).tab.focus();
  }

  function closeCall(id) {
    const call = calls.get(id);
    if (!call) return;
    call.tab.remove();
    call.panel.remove();
    calls.delete(id);
    if (activeCall === id) {
      const next = [...calls.keys()].pop();
      if (next) showCall(next);
      else {
        activeCall = 0;
        $('idle').hidden = false;
      }
    }
  }

  // Adds a message entry; one with a number goes before any shown entry with a higher one
  // (a message recovered from the call's log after a loss).
  function addEntry(call, kind, sender, time, text, number = 0) {
    const item = element('li', 'entry ' + kind);
    if (number) item.dataset.number = String(number);
    const meta = element('div', 'meta');
    meta.append(element('span', 'sender', sender), element('time', '', clockText(time)));
    item.append(meta, element('p', 'text', text));
    const list = call.panel.querySelector('.messages');
    const atEnd = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    const later = number ? [...list.querySelectorAll('[data-number]')].find((entry) => Number(entry.dataset.number) > number)
                         : null;
    list.insertBefore(item, later || null);
    if (atEnd || kind === 'mine') list.scrollTop = list.scrollHeight;
    if (call.id !== activeCall) call.tab.classList.add('has-unread');
  }

  function notice(call, text) {
    addEntry(call, 'notice', '', 0, text);
  }

  function nameIn(call, id) {
    return call.names.get(lower(id)) || id;
  }

  function endCall(call, text) {
    if (call.ended) return;
    call.ended = true;
    stopTyping(call, false);
    call.panel.classList.add('ended');
    call.panel.querySelector('.call-state').textContent = text;
    for (const control of call.panel.querySelectorAll('.composer input, .composer button, .tools button'))
      control.disabled = true;
    call.panel.querySelector('.templates').hidden = true;
    notice(call, text);
    setCallTitle(call, call.title);
  }

  function sendMessage(call) {
    const input = call.panel.querySelector('.composer').elements.text;
    const text = oneLine(input.value);
    if (call.ended || text === '') return;
    stopTyping(call, false);
    link.send('msg ' + call.id + ',' + quote(text));
    input.value = '';
    input.focus();
  }

  function hangUp(call) {
    if (!call.ended) link.send('ath ' + call.id);
  }

  function stopTyping(call, send = true) {
    clearTimeout(call.typingTimer);
    if (call.typingSent && send && !call.ended) link.send('inp ' + call.id + ',0');
    call.typingSent = false;
  }

  function noteTyping(call) {
    if (call.ended) return;
    if (call.panel.querySelector('.composer').elements.text.value === '') {
      stopTyping(call);
      return;
    }
    if (!call.typingSent) {
      call.typingSent = true;
      link.send('inp ' + call.id + ',1');
    }
    clearTimeout(call.typingTimer);
    call.typingTimer = setTimeout(() => stopTyping(call), consoleSettings.typingIdleMs);
  }

  function showTyping(call, text) {
    const line = call.panel.querySelector('.typing');
    line.textContent = text;
    clearTimeout(call.shownTypingTimer);
    if (text) call.shownTypingTimer = setTimeout(() => { line.textContent = ''; }, 15000);
  }

  // ---- templates ----------------------------------------------------------------------

  function askTemplates(call) {
    const list = call.panel.querySelector('.templates');
    if (!list.hidden) {
      list.hidden = true;
      return;
    }
    call.templates = [];
    link.send('tml ' + call.id);
  }

  function onTemplate(f) {
    const call = calls.get(Number(f[0]));
    if (!call || !call.templates) return;
    if (f.length < 2 || f[1] === '') {
      showTemplates(call, call.templates);
      call.templates = null;
      return;
    }
    call.templates.push(f[1]);
  }

  function showTemplates(call, texts) {
    const list = call.panel.querySelector('.templates');
    list.replaceChildren();
    if (texts.length === 0) list.append(element('li', 'empty', '定型文はありません。'));
    for (const text of texts) {
      const button = element('button', 'template', text);
      button.type = 'button';
      button.addEventListener('click', () => insertTemplate(call, text));
      const item = element('li');
      item.append(button);
      list.append(item);
    }
    list.hidden = false;
    const first = list.querySelector('button');
    if (first) first.focus();
  }

  function insertTemplate(call, text) {
    const input = call.panel.querySelector('.composer').elements.text;
    const start = input.selectionStart ?? input.value.length;
    const end = input.selectionEnd ?? input.value.length;
    input.value = input.value.slice(0, start) + text + input.value.slice(end);
    call.panel.querySelector('.templates').hidden = true;
    input.focus();
    input.setSelectionRange(start + text.length, start + text.length);
    noteTyping(call);
  }

  // ---- transfer -----------------------------------------------------------------------

  function askTransfer(call) {
    if (call.ended || transfer) return;
    transfer = {from: call.id, to: 0, asked: false};
    targets = [];
    link.send('sl ' + call.id);
  }

  // "#sl call,id+suffix,name,code": groups with their staff, a separator, the contacts,
  // then the end line.
  function onTarget(f) {
    if (!targets) return;
    const id = f[1] || '';
    if (id === '' ) {
      openTransferDialog(targets);
      targets = null;
      return;
    }
    if (id === '/') return;
    targets.push({id, name: f[2] || id, code: Number(f[3]) || 0});
  }

  function openTransferDialog(choices) {
    const form = $('transfer-form');
    const select = form.elements.choice;
    select.replaceChildren(new Option('(選んでください)', ''));
    for (const choice of choices) {
      if (lower(choice.id) === lower(me)) continue;
      const group = choice.id.endsWith('/');
      const label = (group ? '窓口: ' : '') + choice.name + ' (' + choice.id + ')' +
                    (!group && choice.code === 0 ? ' - オフライン' : '');
      select.append(new Option(label, choice.id));
    }
    form.elements.target.value = '';
    form.elements.subject.value = '';
    $('transfer').showModal();
    select.focus();
  }

  function onTransferDialogClosed() {
    const form = $('transfer-form');
    const target = oneLine(form.elements.target.value) || form.elements.choice.value;
    const source = transfer && calls.get(transfer.from);
    if ($('transfer').returnValue !== 'send' || !target || !source || source.ended) {
      transfer = null;
      return;
    }
    const ringGroup = target.endsWith('/') ? target : (source.via || '');
    transfer.asked = true;
    transfer.target = target;
    link.send('callex ' + source.id + ',' + target + ',' + ringGroup + ',' + quote(oneLine(form.elements.subject.value)));
    notice(source, target + ' に転送を依頼しています…');
  }

  function transferFailed(text) {
    const source = transfer && calls.get(transfer.from);
    if (source && !source.ended) notice(source, text);
    transfer = null;
  }

  // ---- recorded messages ----------------------------------------------------------------

  function showRecords() {
    $('records').hidden = false;
    for (const call of calls.values()) call.panel.hidden = true;
    for (const call of calls.values()) call.tab.setAttribute('aria-selected', 'false');
    $('idle').hidden = true;
    activeCall = 0;
    loadRecords();
    $('reload-records').focus();
  }

  function closeRecords() {
    $('records').hidden = true;
    const last = [...calls.keys()].pop();
    if (last) showCall(last);
    else $('idle').hidden = false;
  }

  function loadRecords() {
    records = [];
    link.send('getrec');
  }

  // "#rec 0,state,time,sender,tag,text"; the end line has no state and no time.
  function onRecord(f) {
    if (!records) records = [];
    if ((f[1] || '') === '' && (f[2] || '') === '') {
      renderRecords(records);
      records = null;
      return;
    }
    records.push({unread: f[1] === '1', time: Number(f[2]) || 0, sender: f[3] || '', text: f[5] || ''});
  }

  function renderRecords(list) {
    const view = $('record-list');
    view.replaceChildren();
    list.forEach((record, index) => {
      const item = element('li', 'record' + (record.unread ? ' unread' : ''));
      const meta = element('div', 'meta');
      const when = record.time ? new Date(record.time * 1000).toLocaleString('ja-JP') : '';
      meta.append(element('span', 'sender', record.sender || '(不明)'), element('time', '', when));
      if (record.unread) meta.append(element('span', 'new', '未読'));
      const tools = element('div', 'tools');
      if (record.unread) {
        const read = element('button', '', '既読にする');
        read.type = 'button';
        read.addEventListener('click', () => { link.send('chgrec ' + index + ',0'); loadRecords(); });
        tools.append(read);
      }
      const remove = element('button', '', '削除');
      remove.type = 'button';
      remove.addEventListener('click', () => { link.send('delrec ' + index); loadRecords(); });
      tools.append(remove);
      item.append(meta, element('p', 'text', record.text), tools);
      view.append(item);
    });
    $('no-records').hidden = list.length > 0;
    setRecordCount(list.filter((record) => record.unread).length);
  }

  function setRecordCount(unread) {
    $('rec-count').textContent = unread ? '未読 ' + unread : '';
    $('rec-count').hidden = !unread;
  }

  // ---- lines from the server ------------------------------------------------------------

  function onNote(name, args) {
    const f = fields(args);
    const id = Number(f[0]);
    const call = calls.get(id);
    switch (name) {
      case 'ls': return onListLine(f);
      case 'state': return onState(f);
      case 'ring': return onRing(f, false);
      case 'ringex': return onRing(f, true);
      case 'tml': return onTemplate(f);
      case 'sl': return onTarget(f);
      case 'rec': return onRecord(f);
      case 'newrec':
        setRecordCount(Number(f[2]) || 0);
        if (!$('records').hidden) loadRecords();
        return;
      case 'noc':
        if (rings.delete(id)) renderRings();
        if (transfer && transfer.to === id) transferFailed('転送先が応答しませんでした。');
        else if (call) endCall(call, '通話が終了しました。');
        return;
      case 'con': {
        const ring = rings.get(id);
        if (ring && ring.transfer) return;  // the transfer's own "#ataex" names the call
        rings.delete(id);
        renderRings();
        if (answering === id) answering = 0;
        openCall(id, ring ? ring.name : '通話 ' + id);
        return;
      }
      case 'ataex': {
        const [from, to] = [Number(f[0]), Number(f[1])];
        const ring = rings.get(from);
        rings.delete(from);
        renderRings();
        answering = 0;
        const taken = openCall(to, ring ? ring.customer || ring.name : '通話 ' + to);
        notice(taken, '転送を引き継ぎました。');
        return;
      }
      case 'login': {
        if (!call) return;
        const [, who, via, , display] = f;
        call.names.set(lower(who), display || who);
        if (lower(who) === lower(me)) {
          call.via = via || '';
          return;
        }
        setCallTitle(call, display || who);
        call.panel.querySelector('.call-state').textContent = (display || who) + ' さんと通話中';
        notice(call, (display || who) + ' さんが入室しました。');
        return;
      }
      case 'msg':
      case 'log': {
        const message = parseMessage(args);
        if (!call || call.shown.has(message.number)) return;
        // The log also holds the texts the server sent to one participant alone.
        if (name === 'log' && message.sender === '') return;
        call.shown.add(message.number);
        if (message.sender === '') {
          addEntry(call, 'system', 'お知らせ', message.time, message.text, message.number);
          return;
        }
        const mine = lower(message.sender) === lower(me);
        addEntry(call, mine ? 'mine' : 'theirs', message.name || nameIn(call, message.sender), message.time,
                 message.text, message.number);
        if (!mine && name === 'msg') showTyping(call, '');
        return;
      }
      case 'inp': {
        const typing = parseTyping(args);
        const target = calls.get(typing.call);
        if (!target || lower(typing.sender) === lower(me)) return;
        showTyping(target, isTyping(typing.state) ? nameIn(target, typing.sender) + ' さんが入力中…' : '');
        return;
      }
      case 'logout':
        if (call && lower(f[1]) !== lower(me)) notice(call, nameIn(call, f[1] || '') + ' さんが退出しました。');
        return;
      case 'disc':
        if (transfer && transfer.to === id) transferFailed('転送先が応答しませんでした。');
        else if (call) endCall(call, transfer && transfer.from === id ? '転送しました。' : '通話が終了しました。');
        return;
      case 'discex':
        transfer = null;
        return;
    }
  }

  function onLine(line) {
    const parsed = parseLine(line);
    if (parsed.kind === 'note') {
      onNote(parsed.name, parsed.args);
    } else if (parsed.kind === 'ok') {
      if (transfer && transfer.asked && !transfer.to && /^\d+$/.test(parsed.args)) transfer.to = Number(parsed.args);
    } else if (parsed.kind === 'error') {
      onError(parsed);
    } else if (/^nm=\d+,\d+$/.test(line)) {
      setRecordCount(Number(line.split(',')[1]));
    }
  }

  function onError() {
    if (transfer && transfer.asked && !transfer.to) {
      transferFailed('転送できませんでした。');
    } else if (transfer && !transfer.asked && targets) {
      targets = null;
      transferFailed('転送先の一覧を取得できませんでした。');
    } else if (answering) {
      if (rings.delete(answering)) renderRings();
      answering = 0;
    }
    const call = calls.get(activeCall);
    if (call && !call.ended) notice(call, '操作できませんでした。');
  }

  function onLinkState(state, delay) {
    if (state === 'connecting') setLinkState(link && link.failures ? '再接続しています…' : '');
    else if (state === 'online') setLinkState('');
    else if (state === 'reconnecting') setLinkState('接続が切れました。' + Math.round(delay / 1000) + ' 秒後に再接続します…');
    else if (state === 'closed' && !signingOut) {
      setLinkState('接続が終了しました。');
      for (const call of calls.values()) endCall(call, '接続が終了しました。');
      rings.clear();
      renderRings();
      showSignIn('接続が終了しました。もう一度サインインしてください。');
    }
  }

  // Back after a loss: presence changes and messages sent meanwhile may not have arrived.
  function onResumed() {
    link.send('ls 0');
    for (const call of calls.values()) if (!call.ended) link.send('log ' + call.id);
  }

  // ---- sign-in --------------------------------------------------------------------------

  function showSignIn(message = '') {
    $('desk').hidden = true;
    $('presence').hidden = true;
    $('sign-in').hidden = false;
    $('sign-in-error').textContent = message;
    $('sign-in').elements.user.focus();
  }

  async function signIn(event) {
    event.preventDefault();
    const form = $('sign-in').elements;
    const user = oneLine(form.user.value);
    $('sign-in-error').textContent = '';
    form.user.disabled = form.password.disabled = true;
    let session;
    try {
      session = await login({user, password: form.password.value}, consoleSettings.base);
    } catch (failure) {
      $('sign-in-error').textContent =
        failure.status === 429 ? 'サインインの試行が多すぎます。しばらくしてからお試しください。'
        : failure.status === 0 ? 'サーバーに接続できません。'
        : failure.message === 'Site was stopped.' ? 'ただいまサービスを停止しています。'
        : 'IDまたはパスワードが正しくありません。';
      return;
    } finally {
      form.user.disabled = form.password.disabled = false;
    }
    form.password.value = '';
    me = session.user || user;
    signingOut = false;
    for (const id of [...calls.keys()]) closeCall(id);
    link = new Link(session.key, {onLine, onState: onLinkState, onResumed, base: consoleSettings.base});
    $('sign-in').hidden = true;
    $('desk').hidden = false;
    $('presence').hidden = false;
    $('me').textContent = me;
    link.start();
    link.send('set');
    link.send('ls 0');
    renderRings();
  }

  function signOut() {
    signingOut = true;
    for (const call of calls.values()) if (!call.ended) link.send('ath ' + call.id);
    link.quit();
    link = null;
    rings.clear();
    for (const id of [...calls.keys()]) closeCall(id);
    showSignIn('サインアウトしました。');
  }

  // ---- keys -----------------------------------------------------------------------------

  function onKey(event) {
    if (!event.altKey || !link) return;
    const call = calls.get(activeCall);
    const key = event.key.toLowerCase();
    const first = rings.values().next().value;
    if (/^[1-9]$/.test(event.key)) {
      const id = [...calls.keys()][Number(event.key) - 1];
      if (id) showCall(id);
    } else if (key === 'a' && first) {
      answerRing(first.call);
    } else if (key === 'd' && first) {
      declineRing(first.call);
    } else if (key === 't' && call) {
      askTemplates(call);
    } else if (key === 'x' && call) {
      askTransfer(call);
    } else if (key === 'h' && call) {
      hangUp(call);
    } else if (key === 'm') {
      showRecords();
    } else {
      return;
    }
    event.preventDefault();
  }

  function setUp() {
    $('sign-in').addEventListener('submit', signIn);
    $('sign-out').addEventListener('click', signOut);
    $('presence').addEventListener('submit', (event) => {
      event.preventDefault();
      const code = Number($('presence-code').value);
      const text = oneLine($('presence-text').value);
      link.send('state ' + code + ',' + quote(text));
      showOwnPresence(code, text);
    });
    $('show-records').addEventListener('click', showRecords);
    $('reload-records').addEventListener('click', loadRecords);
    $('close-records').addEventListener('click', closeRecords);
    $('delete-all-records').addEventListener('click', () => {
      if (confirm('伝言をすべて削除しますか?')) {
        link.send('delrec *');
        loadRecords();
      }
    });
    $('transfer').addEventListener('close', onTransferDialogClosed);
    document.addEventListener('keydown', onKey);
    for (const list of document.querySelectorAll('.templates')) list.hidden = true;
    document.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape') return;
      const call = calls.get(activeCall);
      if (call) call.panel.querySelector('.templates').hidden = true;
    });
    window.addEventListener('pagehide', () => {
      signingOut = true;
      if (link) link.quit({leavingPage: true});
    });
    showSignIn();
    renderRings();
  }

  // For the browser tests: the link, the calls open and the rings waiting.
  window.staffConsole = {link: () => link, calls: () => [...calls.keys()], rings: () => [...rings.keys()]};

  setUp();
})();
