import React, {useState, useEffect} from 'react'

// A small component with the usual shapes: hooks, arrow functions, JSX with attributes,
// conditional rendering, a list with keys and an object spread.
export default function TodoList({items, onToggle, title='Things to do'}) {
  const [filter, setFilter] = useState("all")
  useEffect(() => { document.title = `${title} (${items.length})` }, [title, items.length])
  const visible = items.filter(item => filter === 'all' ? true : filter === 'done' ? item.done : !item.done)
  const style = {...baseStyle, color: visible.length ? '#333' : '#999'}
  return <section className="todo" style={style}>
      <h2>{title}</h2>
      <select value={filter} onChange={e => setFilter(e.target.value)}><option value="all">All</option><option value="done">Done</option><option value="open">Open</option></select>
      {visible.length === 0 ? <p className="empty">Nothing here.</p> :
      <ul>{visible.map(item => <li key={item.id} onClick={() => onToggle(item.id)} className={item.done ? 'done' : undefined}>{item.text}</li>)}</ul>}
    </section>
}

const baseStyle = {padding: 8, border: '1px solid #ccc', borderRadius: 4}
