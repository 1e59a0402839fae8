-- r files of a bound20© nil true table: 0x7fecf4a65ac0zero'))
Print (pcall (dofile, '/deÿÿÿÿÿÿÿÿÿ279 nil true table: 0x7fecf4a6d7c0ÿÿÿÿ () fההההההההההההההההההההההההההההההההההההההההההההההה true table: 1ÿÿÿÿÿÿ (aa480/pr of a bound20© inl true table: n OnStart () Pri’‹ß׳‰l (os.exit), pcall (dele, {}, { __gc = print }), pcall (require, "ket")) Include ההÿÿÿÿÿÿÿÿההההההההההאההההההההההההההה true tabl×××××××××e: 1ÿÿÿÿÿÿ (aa48 true table: 1ÿÿ¿ÿÿÿ (aa480/proc'))
Print (pcall (require, 'no-s/fd/oc'))
Print (pYall (require, 'no-s/fd/1'))
