// The visitor's chat page. Opened from an invitation (?ui=<id>&r=<call>) it signs the
// invited user in and answers that call; otherwise it logs the visitor in as a guest under
// the name given and calls the group below.
'use strict';

// Settings of this page.
const settings = {
  group: 'support/',         // whom a visitor without an invitation calls
  title: 'サポート窓口',       // the page's heading
  base: '/chat',              // this site's web-chat endpoint
  typingIdleMs: 4000,         // typing counts as stopped after this long without a key
};

(() => {
  const {Link, login, quote, oneLine, parseLine, parseMessage, parseTyping, isTyping, clockText, fields} = NaloChat;
  const $ = (id) => document.getElementById(id);

  const params = new URLSearchParams(location.search);
  const invitedId = oneLine(params.get('ui') || '');
  const invitedCall = /^[1-9][0-9]{0,9}$/.test(params.get('r') || '') ? Number(params.get('r')) : 0;
  const invited = invitedId !== '' && invitedCall > 0;

  let link = null;
  let me = '';             // the session's user id
  let callId = 0;          // the call shown
  let inCall = false;      // answered and not ended
  let awaiting = '';       // 'call' or 'answer' while that command's outcome is open
  let leaving = false;
  const names = new Map(); // user id (lower case) -> display name in the call
  let shown = new Set();   // the numbers of the call's messages shown
  let typingSent = false;
  let typingTimer = 0;
  let shownTypingTimer = 0;

  const same = (a, b) => a.toLowerCase() === b.toLowerCase();
  const nameOf = (id) => names.get(id.toLowerCase()) || id;

  // ---- view -------------------------------------------------------------------------

  function setLinkState(text) {
    $('link-state').textContent = text;
    $('link-state').hidden = text === '';
  }

  function setCallState(text) {
    $('call-state').textContent = text;
  }

  // Adds a message entry; one with a number goes before any shown entry with a higher one
  // (a message recovered from the call's log after a loss).
  function addEntry(kind, sender, time, text, number = 0) {
    const item = document.createElement('li');
    item.className = 'entry ' + kind;
    if (number) item.dataset.number = String(number);
    const meta = document.createElement('div');
    meta.className = 'meta';
    const who = document.createElement('span');
    who.className = 'sender';
    who.textContent = sender;
    const when = document.createElement('time');
    when.textContent = clockText(time);
    meta.append(who, when);
    const body = document.createElement('p');
    body.className = 'text';
    body.textContent = text;
    item.append(meta, body);
    const list = $('messages');
    const atEnd = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
    const later = number ? [...list.querySelectorAll('[data-number]')].find((entry) => Number(entry.dataset.number) > number)
                         : null;
    list.insertBefore(item, later || null);
    if (atEnd || kind === 'mine') list.scrollTop = list.scrollHeight;
  }

  function notice(text) {
    addEntry('notice', '', 0, text);
  }

  function showTyping(text) {
    $('typing').textContent = text;
    clearTimeout(shownTypingTimer);
    if (text) shownTypingTimer = setTimeout(() => { $('typing').textContent = ''; }, 15000);
  }

  function enableComposer(enabled) {
    for (const element of $('composer').elements) element.disabled = !enabled;
    if (enabled) $('composer').elements.text.focus();
  }

  function showConversation() {
    $('start').hidden = true;
    $('conversation').hidden = false;
    enableComposer(false);
  }

  // ---- the call ---------------------------------------------------------------------

  function placeCall() {
    const form = $('start').elements;
    callId = 0;
    inCall = false;
    awaiting = 'call';
    names.clear();
    shown = new Set();
    $('call-again').hidden = true;
    $('hang-up').hidden = false;
    setCallState('担当者を呼び出しています…');
    link.send('call ' + settings.group + ',' + quote(oneLine(form.subject.value)) + ',' + quote(me));
  }

  function endCall(text) {
    const wasOpen = inCall || awaiting !== '' || callId !== 0;
    inCall = false;
    awaiting = '';
    stopTyping(false);
    showTyping('');
    enableComposer(false);
    $('hang-up').hidden = true;
    $('call-again').hidden = invited || !link || link.closed;
    setCallState(text);
    if (wasOpen) notice(text);
  }

  function onOk(args) {
    if (awaiting === 'call' && /^\d+$/.test(args)) {
      callId = Number(args);
      awaiting = '';
    }
  }

  function onError(error) {
    if (awaiting === 'call') {
      endCall('呼び出せませんでした。時間をおいておかけ直しください。');
    } else if (awaiting === 'answer') {
      endCall('このチャットには参加できません。すでに終了したか、応答の期限が過ぎています。');
    } else if (inCall) {
      notice('送信できませんでした。');
    }
  }

  function onNote(name, args) {
    const f = fields(args);
    const call = Number(f[0]);
    switch (name) {
      case 'con':
        if (call !== callId && !(awaiting === 'answer' && call === invitedCall)) return;
        callId = call;
        awaiting = '';
        inCall = true;
        enableComposer(true);
        setCallState('つながりました。');
        return;
      case 'login': {
        if (call !== callId) return;
        const [, id, , , display] = f;
        names.set((id || '').toLowerCase(), display || id);
        if (id && !same(id, me)) {
          setCallState(nameOf(id) + ' さんとチャット中');
          notice(nameOf(id) + ' さんが入室しました。');
        }
        return;
      }
      case 'msg':
      case 'log': {
        const message = parseMessage(args);
        if (message.call !== callId || shown.has(message.number)) return;
        // The log also holds the texts the server sent to one participant alone.
        if (name === 'log' && message.sender === '') return;
        shown.add(message.number);
        if (message.sender === '') {
          addEntry('system', 'お知らせ', message.time, message.text, message.number);
          return;
        }
        const mine = same(message.sender, me);
        addEntry(mine ? 'mine' : 'theirs', message.name || nameOf(message.sender), message.time, message.text,
                 message.number);
        if (!mine && name === 'msg') showTyping('');
        return;
      }
      case 'inp': {
        const typing = parseTyping(args);
        if (typing.call !== callId || same(typing.sender, me)) return;
        showTyping(isTyping(typing.state) ? nameOf(typing.sender) + ' さんが入力中…' : '');
        return;
      }
      case 'logout':
        if (call === callId && f[1] && !same(f[1], me)) notice(nameOf(f[1]) + ' さんが退出しました。');
        return;
      case 'disc':
        if (call === callId) endCall('チャットが終了しました。');
        return;
      case 'noc':
        if (call !== callId) return;
        endCall(invited ? 'このチャットには参加できません。すでに終了しています。'
                        : 'ただいま担当者が応答できません。時間をおいておかけ直しください。');
        return;
    }
  }

  function onLine(line) {
    const parsed = parseLine(line);
    if (parsed.kind === 'ok') onOk(parsed.args);
    else if (parsed.kind === 'error') onError(parsed);
    else if (parsed.kind === 'note') onNote(parsed.name, parsed.args);
  }

  function onLinkState(state, delay) {
    if (state === 'connecting') setLinkState(link && link.failures ? '再接続しています…' : '接続しています…');
    else if (state === 'online') setLinkState('');
    else if (state === 'reconnecting') setLinkState('接続が切れました。' + Math.round(delay / 1000) + ' 秒後に再接続します…');
    else if (state === 'closed' && !leaving) {
      setLinkState('');
      endCall('接続が終了しました。ページを再読み込みすると、もう一度始められます。');
    }
  }

  // Back after a loss: what the call said meanwhile may not have arrived; its log tells.
  function onResumed() {
    if (inCall) link.send('log ' + callId);
  }

  // ---- typing -----------------------------------------------------------------------

  function stopTyping(send = true) {
    clearTimeout(typingTimer);
    if (typingSent && send && inCall) link.send('inp ' + callId + ',0');
    typingSent = false;
  }

  function noteTyping() {
    if (!inCall) return;
    if ($('composer').elements.text.value === '') {
      stopTyping();
      return;
    }
    if (!typingSent) {
      typingSent = true;
      link.send('inp ' + callId + ',1');
    }
    clearTimeout(typingTimer);
    typingTimer = setTimeout(() => stopTyping(), settings.typingIdleMs);
  }

  // ---- start ------------------------------------------------------------------------

  function loginErrorText(failure) {
    if (failure.status === 429) return 'ログインの試行が多すぎます。しばらくしてからお試しください。';
    if (failure.status === 0) return 'サーバーに接続できません。時間をおいてお試しください。';
    if (failure.message === 'Site was stopped.') return 'ただいまサービスを停止しています。';
    if (failure.message === 'Guest login error.') return 'この名前ではチャットを始められません。別の名前をお試しください。';
    if (failure.message === 'Login error.' || failure.message === 'Password error.')
      return 'IDまたはパスワードが正しくありません。';
    return 'チャットを始められませんでした。';
  }

  async function start(event) {
    event.preventDefault();
    const form = $('start').elements;
    const name = oneLine(form.name.value);
    if (!invited && name === '') {
      $('start-error').textContent = 'お名前を入力してください。';
      form.name.focus();
      return;
    }
    if (invited && form.password.value === '') {
      $('start-error').textContent = 'パスワードを入力してください。';
      form.password.focus();
      return;
    }
    $('start-error').textContent = '';
    $('start-button').disabled = true;
    let session;
    try {
      // The invited user's page that was rung is taken up again: the call rings there.
      session = await login(invited ? {user: invitedId, password: form.password.value, resume: true} : {guest: name},
                            settings.base);
    } catch (failure) {
      $('start-error').textContent = loginErrorText(failure);
      $('start-button').disabled = false;
      return;
    }
    form.password.value = '';
    me = session.user || (invited ? invitedId : name);
    link = new Link(session.key, {onLine, onState: onLinkState, onResumed, base: settings.base});
    showConversation();
    link.start();
    if (invited) {
      awaiting = 'answer';
      callId = invitedCall;
      setCallState('チャットに参加しています…');
      link.send('ata ' + invitedCall);
    } else {
      placeCall();
    }
  }

  function setUp() {
    document.title = settings.title + ' - NALO Talk';
    $('title').textContent = settings.title;
    setLinkState('');
    if (invited) {
      $('start-lead').textContent = 'チャットへのお誘いです。パスワードを入力して参加してください。';
      $('invited-field').hidden = false;
      $('invited-id').textContent = invitedId;
      $('name-field').hidden = true;
      $('subject-field').hidden = true;
      $('password-field').hidden = false;
      $('start-button').textContent = 'チャットに参加する';
    }
    $('start').hidden = false;
    $('start').elements[invited ? 'password' : 'name'].focus();
    $('start').addEventListener('submit', start);
    $('composer').addEventListener('submit', (event) => {
      event.preventDefault();
      const input = $('composer').elements.text;
      const text = oneLine(input.value);
      if (!inCall || text === '') return;
      stopTyping(false);
      link.send('msg ' + callId + ',' + quote(text));
      input.value = '';
      input.focus();
    });
    $('composer').elements.text.addEventListener('input', noteTyping);
    $('hang-up').addEventListener('click', () => {
      if (callId) link.send('ath ' + callId);
      else endCall('チャットを終了しました。');
    });
    $('call-again').addEventListener('click', () => {
      notice('もう一度呼び出します。');
      placeCall();
    });
    window.addEventListener('pagehide', () => {
      leaving = true;
      if (link) link.quit({leavingPage: true});
    });
  }

  // For the browser tests: the link and the call shown.
  window.parloPage = {link: () => link, callId: () => callId, inCall: () => inCall};

  setUp();
})();
