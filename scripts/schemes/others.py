def build(html_scheme):
    return {}
